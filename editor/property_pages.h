// PropertyPages: the Animation and Image pages without their widgets. It
// says what each control shows and writes the user's edits back through the
// document's setters, each a step of the undo history (DocumentCommands::
// Edit); the keystrokes typed into one box or memo are one step until the
// focus leaves it. The widgets only display these values and pass the edits
// on.
//
// Edits do nothing while the layer is busy or while the pages are being
// filled (their widgets report their own changes then). Values that the
// file format cannot hold are clamped to the largest it can, never wrapped.
#pragma once

#include <optional>
#include <string>

#include "model/gif_types.h"
#include "platform/color.h"
#include "platform/graphic.h"

namespace lorvane {

class DocumentCommands;

struct AnimationPageValues {
  int screenWidth = 0;
  int screenHeight = 0;
  int imageCount = 0;
  std::string version;       // "87a", "89a", or empty
  Color background = clNone;
  bool loop = false;         // "&Повтор"
  bool repeatForever = false;  // "Повторять всегда": the repeat count is 0
  int repeats = 0;           // 0..65535 (a file's; what a user types is held to 30000)
  StringList comment;        // the memo's lines (CommentMemoLines)
};

struct ImagePageValues {
  bool hasFrame = false;     // otherwise only the comment (empty) and sizes (empty) are shown
  int width = 0;
  int height = 0;
  int left = 0;              // 0..65535
  int top = 0;               // 0..65535
  int delay = 0;             // hundredths of a second, 0..65535
  int disposalItem = 0;      // 0..3; other stored values show as 0 ("Undefined")
  bool transparent = false;
  Color transparentColor = clNone;
  StringList comment;        // the memo's lines (CommentMemoLines)
};

// Which repeat controls are usable: "Повторять всегда" with the loop, the
// count with the loop when not repeating forever.
struct RepeatControls {
  bool foreverEnabled = false;
  bool countEnabled = false;
};
RepeatControls RepeatControlStates(bool loop, bool repeatForever);

// What the palette window gives back: the colour of the entry left selected
// and that entry's index; or, when it was closed without OK (or OK was
// pressed on a cell without an entry), the colour it was opened with and
// entry -1.
struct PaletteChoice {
  Color color = clNone;
  int entry = -1;
};

// Picks a colour from a palette (the palette window).
class ColorPicker {
 public:
  virtual ~ColorPicker() = default;
  virtual PaletteChoice Pick(const Palette& palette, Color current) = 0;
  // The system's warning sound.
  virtual void Beep() = 0;
};

class PropertyPages {
 public:
  PropertyPages(DocumentCommands& commands, ColorPicker& picker);

  AnimationPageValues Animation();
  ImagePageValues Image();

  // Filling the pages: the widgets' own change reports are ignored between
  // these.
  void BeginFill() { ++filling_; }
  void EndFill() { --filling_; }
  bool Filling() const { return filling_ > 0; }

  // The edits. A text that is not a number is passed as nothing and leaves
  // the value as it is. countTyped: the count's box was typed into (its
  // keystrokes are one step), rather than a check box clicked.
  void SetRepeats(bool loop, bool repeatForever, std::optional<long long> count, bool countTyped = false);
  // The memo's lines after an edit; lines the user did not edit keep their
  // bytes (CommentFromMemo).
  void SetComment(const StringList& memoLines);
  // The keyboard focus left a box or memo: its keystrokes so far are one
  // step, and what is typed next another.
  void CloseStep();
  void SetFrameComment(const StringList& memoLines);
  // The coordinate not edited (nothing) keeps the frame's own. Each is held
  // to what keeps the frame within 65535 (GIFFrame::SetOrigin).
  void SetOrigin(std::optional<long long> left, std::optional<long long> top);
  void SetDelay(std::optional<long long> hundredths);
  void SetDisposal(int item);
  // Unchecking removes the frame's transparent colour; checking writes
  // nothing until a colour is picked.
  void SetTransparency(bool on);
  // A file holds the background as an index into the global table: it is
  // picked from that table; in a document without one, from the current
  // frame's own table, which becomes the global table with the pick. Where
  // neither can be (no table, or frames drawn with a global table the file
  // would then have), there is nothing to pick from: only a beep.
  void ChooseBackground();
  // Picked from the frame's own table: the entry picked becomes the
  // transparent one, also when other entries share its colour.
  void ChooseTransparentColor();

  // The table the background is picked from (Count 0: none).
  GIFColors BackgroundTable();

 private:
  bool Editable();
  bool FrameEditable();

  DocumentCommands& commands_;
  ColorPicker& picker_;
  int filling_ = 0;
};

}  // namespace lorvane
