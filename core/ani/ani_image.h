// AniImage: a Windows animated cursor (RIFF form "ACON") as one picture
// holding all its animation steps. Appended to a GIF document it becomes a
// single frame showing every step side by side (PaintStrip).
//
// File layout as read (RIFF: 4-byte identifier, 32-bit little-endian data
// size, data, one pad byte after odd sizes):
//   "RIFF" size "ACON"
//     "anih"  nine 32-bit values (AniHeader)
//     "seq "  icon index per step, 32 bits each (optional)
//     "rate"  display time per step in 1/60 s, 32 bits each (optional)
//     "LIST" size "fram"
//        "icon" size <ICO or CUR file image>   ... one per icon
//     anything else ("LIST" "INFO", ...) is skipped
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/graphic.h"
#include "platform/icon.h"
#include "platform/persistent.h"

namespace lorvane {

class Bitmap;

// The "anih" chunk, as stored.
struct AniHeader {
  uint32_t HeaderSize = 0;
  uint32_t Frames = 0;       // number of icons
  uint32_t Steps = 0;        // number of animation steps
  uint32_t Width = 0;        // pixels (often 0: the icons say)
  uint32_t Height = 0;       // pixels
  uint32_t BitCount = 0;     // bits per pixel
  uint32_t Planes = 0;
  uint32_t DisplayRate = 0;  // default step time in 1/60 s
  uint32_t Flags = 0;        // bit 0: icons are ICO/CUR images; bit 1: "seq " present
};

inline constexpr uint32_t kAniFlagIcon = 1;
inline constexpr uint32_t kAniFlagSequence = 2;

// A step's display time in jiffies (1/60 s) as a GIF delay in hundredths of
// a second, rounded to the nearest, at least 1 when not 0, at most 65535.
uint32_t JiffiesToHundredths(uint32_t jiffies);

// One icon of a cursor.
class IconFrame : public Persistent {
 public:
  explicit IconFrame(std::unique_ptr<lorvane::Icon> icon) : icon_(std::move(icon)) {}
  const char* ClassName() const override { return "TIconFrame"; }
  lorvane::Icon* Icon() const { return icon_.get(); }

 private:
  std::unique_ptr<lorvane::Icon> icon_;
};

class AniImage : public Graphic {
 public:
  AniImage();
  ~AniImage() override;
  AniImage(const AniImage&) = delete;
  AniImage& operator=(const AniImage&) = delete;

  const char* ClassName() const override { return "TAniImage"; }

  // Reads from the stream's position to its end and parses it; nothing left
  // to read leaves the cursor empty without an error. Not a RIFF "ACON"
  // file, an "anih" without the icon flag or with no frames, or no readable
  // icon raise EReadError "Stream read error". Afterwards step 0 is current.
  void LoadFromStream(Stream& stream) override;
  // Writes the file image as loaded (cursors are never built here); an
  // empty cursor writes nothing.
  void SaveToStream(Stream& stream) override;
  // As the base, but a failed load leaves the cursor cleared.
  void LoadFromFile(const std::string& path) override;

  // For a bitmap destination: cleared when there are no steps, otherwise
  // the strip of all steps (PaintStrip) on the destination canvas's brush
  // colour. Other destinations fail with the conversion error.
  void AssignTo(Persistent* dest) override;
  // Draws the current step's icon at its natural size at rect's top-left
  // corner; the rectangle's size is ignored.
  void Draw(Canvas& canvas, const Rect& rect) override;
  bool GetEmpty() override { return stepCount_ == 0; }
  // Size of the current step's icon; 0 without a current step.
  int GetWidth() override;
  int GetHeight() override;
  // "Cannot change the size of an icon".
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool GetTransparent() override { return true; }
  void SetTransparent(bool) override {}
  // "Clipboard does not support Icons".
  void LoadFromClipboardFormat(Clipboard& clipboard, const std::string& format) override;
  void SaveToClipboardFormat(Clipboard& clipboard) override;

  const AniHeader& Header() const { return header_; }
  int IconCount() const { return static_cast<int>(iconFrames_.size()); }
  const std::vector<std::unique_ptr<IconFrame>>& IconFrames() const { return iconFrames_; }
  // Icon index per step from "seq "; empty when the file has none (step i
  // then shows icon i).
  const std::vector<int32_t>& StepSequence() const { return stepSequence_; }
  int32_t StepCount() const { return stepCount_; }
  // Display time per step in jiffies (1/60 s) from "rate"; empty when the
  // file has none.
  const std::vector<uint32_t>& StepRates() const { return stepRates_; }
  // How long step index shows, in jiffies: its "rate" entry, or the
  // header's DisplayRate for a step the chunk does not reach; 0 outside
  // 0..StepCount-1.
  uint32_t StepRate(int32_t index) const;
  // Current step; -1 when none.
  int32_t StepIndex() const { return stepIndex_; }
  // Makes step value current and notifies, when 0 <= value < StepCount and
  // it differs; any other value is ignored.
  void SetStepIndex(int32_t value);
  // Highest colour count among the images of all icons: 2, 16 or 256 for
  // 1-, 4- and 8-bit images; images of other depths count 0.
  uint16_t MaxImageColors() const { return maxImageColors_; }

  // The icon shown at a step; nullptr outside 0..StepCount-1. A sequence
  // entry naming no icon raises "List index out of bounds (%d)".
  lorvane::Icon* StepIcon(int32_t index);
  // The icon at a storage position; nullptr outside the list.
  lorvane::Icon* IconAt(int32_t index);

  // Paints every step side by side (step i at i times its icon's width) on
  // backColor, reduces the picture to max(MaxImageColors, 16) colours and
  // assigns it to dest. The current step is the same afterwards. A strip the
  // picture limits do not allow (a few bytes of "seq " entries can ask for
  // millions of steps) raises EInvalidGraphic "Bitmap image is too large
  // (...)" before anything is painted.
  void PaintStrip(Bitmap& dest, Color backColor);

 private:
  void Clear();
  void Parse(const std::vector<uint8_t>& data);
  // One "icon" sub-chunk: records its images' colour counts and decodes it;
  // nullptr when it is no icon or cursor image or cannot be decoded.
  std::unique_ptr<lorvane::Icon> ReadIconChunk(const uint8_t* data, size_t size);

  AniHeader header_;
  std::vector<std::unique_ptr<IconFrame>> iconFrames_;
  std::vector<int32_t> stepSequence_;
  std::vector<uint32_t> stepRates_;
  int32_t stepCount_ = 0;
  int32_t stepIndex_ = -1;
  uint16_t maxImageColors_ = 0;
  std::vector<uint8_t> source_;  // the file image as loaded
};

}  // namespace lorvane
