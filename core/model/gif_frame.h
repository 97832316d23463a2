// One frame of a GIF document: its encoded raster (shared GIFItem), the
// bitmap decoded from it or assigned to it, its extensions and properties.
//
// Whenever the frame has encoded data, that data is authoritative and the
// bitmap is a cache made from it; a frame without encoded data is defined by
// its bitmap until the next encoding pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/extension.h"
#include "model/gif_types.h"
#include "model/shared_data.h"
#include "platform/geometry.h"
#include "platform/persistent.h"

namespace lorvane {

class Bitmap;
class Canvas;
enum class RasterDamage : uint8_t;
class GIFImage;
class MemoryStream;

class GIFFrame : public Persistent {
 public:
  explicit GIFFrame(GIFImage* owner);
  ~GIFFrame() override;
  GIFFrame(const GIFFrame&) = delete;
  GIFFrame& operator=(const GIFFrame&) = delete;

  const char* ClassName() const override { return "TGIFFrame"; }

  // Takes over a picture: another frame (shares its raster), a document (its
  // current frame), any other graphic (copied into the frame's bitmap, or
  // drawn onto magenta when a bitmap cannot take it), or nothing (reset).
  void Assign(Persistent* source) override;
  // Hands the frame to another frame or document, or its decoded bitmap to
  // any other graphic.
  void AssignTo(Persistent* dest) override;

  // Back to the defaults with a new empty raster; keeps bitmap and
  // extensions.
  void ResetFrame();
  // Replaces the bitmap with a new empty one.
  void MakeEmptyBitmap();

  GIFImage* Owner() const { return owner_; }
  // The decoded or assigned picture; nullptr when there is none.
  lorvane::Bitmap* Bitmap() const { return bitmap_.get(); }
  GIFItem* Item() const { return item_; }
  // The extension blocks before the frame's image, in file order: graphic
  // control and comment blocks, and the blocks kept as read (application,
  // plain text, unknown); nullptr when the frame has none.
  ExtensionList* Extensions() const { return extensions_.get(); }

  Point Origin() const { return origin_; }
  // Moves the frame; grows the owner's logical screen to cover its encoded
  // size and notifies. Each coordinate is held to 0..65535 less the frame's
  // size (PixelSize): a file's screen and positions are 16 bits, and a frame
  // reaching beyond them makes the file unreadable.
  void SetOrigin(Point origin);
  bool InterlaceFlag() const { return interlace_; }
  // The raster is damaged: cut short, corrupt, or holding fewer pixels than
  // the frame. What was decoded is shown; saving encodes the frame anew from
  // that. Known for certain once the frame was decoded or checked
  // (CheckRaster).
  bool Damaged() const { return damaged_; }
  // What is wrong with the raster, for the user; empty when not damaged.
  const std::string& DamageNote() const { return damageNote_; }
  // Decodes the raster once (without keeping a bitmap that was not there)
  // so that Damaged() is known.
  void CheckRaster();
  // The frame came from a file with the logical screen that file declares:
  // the screen is not grown to hold it (a file may place frames partly
  // outside its screen, and keeps that screen). Cleared when the frame is
  // moved or put into a document by an edit.
  bool KeepsFileScreen() const { return keepsFileScreen_; }
  bool Grayscale() const { return grayscale_; }
  bool HasLocalColorTable() const { return hasLocalColorTable_; }
  // clNone when the frame has no transparency. Pixels of this colour are
  // shown transparent, and a file marks the first index of the frame's table
  // that has it; so the colour names exactly one entry of the table, or
  // none. The reader, the setters, the encoder and the grayscale conversion
  // keep it so, giving the transparent entry a colour of its own
  // (MakeEntryUnique) where others share it.
  Color TransparentColor() const { return transparentColor_; }
  // A colour several entries share goes to the first of them alone.
  void SetTransparentColor(Color color);
  // Makes entry index of the frame's table the transparent one (the entry
  // picked in a palette, which may share its colour with others). Nothing
  // for an index outside the table.
  void SetTransparentEntry(int index);
  // Milliseconds, 0 to kMaxDelayMs; files hold hundredths of a second, so
  // a file's delay field survives opening and saving unchanged.
  uint32_t Delay() const { return delay_; }
  // Values above kMaxDelayMs are held as kMaxDelayMs.
  void SetDelay(uint32_t milliseconds);
  uint8_t Disposal() const { return disposal_; }
  void SetDisposal(uint8_t disposal);

  // Size of the decoded bitmap (decodes when needed); 0 when the frame has
  // neither a bitmap nor encoded data.
  int Width();
  int Height();
  // The size the frame has without decoding it: its encoded raster's, or
  // else its bitmap's; 0 x 0 with neither.
  Extent PixelSize() const;

  // The frame's comment lines. Reading creates an empty comment extension
  // when there is none; SyncExtensions drops it again before writing.
  StringList& Comment();
  void SetComment(const StringList& lines);
  // The comment extension's lines, created when forceCreate is set; nullptr
  // when there is none and forceCreate is false.
  StringList* LocateComment(bool forceCreate);

  // Brings the graphic control extension in line with Delay, Disposal and
  // TransparentColor, drops empty comment extensions, and raises the
  // owner's version to 89a when any extension stays.
  void SyncExtensions();

  // The frame's bitmap, decoded from the raster on first use and cached. The
  // pointer stays valid until the frame's picture is replaced.
  lorvane::Bitmap* DecodedBitmap();
  // Writes the frame as a BMP image (headers, colour table, decoded rows)
  // into stream and rewinds it.
  void DecodeToBitmapStream(MemoryStream& stream);

  // Encodes the frame's bitmap into its raster, reducing it to 8 bits
  // first unless it already has 1, 4 or 8 bits per pixel. Raises "No GIF
  // Data to write" without a usable bitmap. A failure or a cancel leaves
  // the frame as it was.
  void EncodeBitmap();
  // Encodes a BMP image of 1, 4 or 8 bits per pixel into a new raster for
  // the frame and decides between the global and a local colour table; the
  // frame takes the raster over only once it is whole.
  void EncodeBitmapStream(MemoryStream& stream);
  // Turns the frame gray: only its colour table when it has a raster with a
  // table, otherwise its picture (encoded again when encodeNow is set).
  void MakeGrayscale(bool encodeNow);
  // A damaged raster is replaced by one encoded from the pixels decoded of
  // it, with the same colours (in a table of its own), so that every viewer
  // shows what we show; the frame is then sound. A frame of no pixels, or
  // one that is not damaged, is left alone.
  void RepairRaster();

  // Draws the decoded bitmap scaled into rect; with transparent set and a
  // transparent colour, that colour is left out.
  void DrawFrame(Canvas& canvas, const Rect& rect, bool transparent);

 private:
  friend class FrameState;
  friend class GIFImage;
  friend class GIFReaderImpl;

  void OwnerVersionAtLeast89a(bool condition);
  void OwnerChanged();
  // Gives the frame a raster of its own when another frame shares it, before
  // its colours change.
  void UniqueItem();
  // MakeEntryUnique on the frame's table; the cached picture goes when its
  // colours changed. True when they did.
  bool MakeTableEntryUnique(int index);
  void MarkDamaged(const std::string& note);
  // Records what decoding found (frame_decoding.cpp).
  void NoteDecoded(RasterDamage damage, const uint8_t* pixels, int bits);

  GIFImage* owner_;
  std::unique_ptr<lorvane::Bitmap> bitmap_;
  GIFItem* item_ = nullptr;
  std::unique_ptr<ExtensionList> extensions_;
  Point origin_;
  bool interlace_ = false;
  bool damaged_ = false;
  std::string damageNote_;
  bool rasterChecked_ = false;  // Damaged() covers what decoding finds
  RasterDamage decodedDamage_{};  // what decoding found last
  bool keepsFileScreen_ = false;
  bool grayscale_ = false;
  bool hasLocalColorTable_ = false;
  Color transparentColor_ = clNone;
  uint32_t delay_ = 0;
  uint8_t disposal_ = gdUndefined;
};

}  // namespace lorvane
