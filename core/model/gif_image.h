// GIFImage: the GIF document, an ordered list of frames plus animation-wide
// data, usable as a graphic (loaded, saved, drawn, assigned).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/gif_frame.h"
#include "model/gif_types.h"
#include "model/shared_data.h"
#include "platform/bitmap.h"
#include "platform/graphic.h"

namespace lorvane {

// One thing wrong with the data a document was read from.
struct DamageItem {
  int Frame = -1;    // the frame it is about (its index); -1: the file as a whole
  std::string What;  // for the user, in English: "its LZW data is corrupt"
  // "frame 3: its LZW data is corrupt", frames numbered from firstNumber; What
  // alone for the file as a whole.
  std::string Text(int firstNumber = 0) const;
  friend bool operator==(const DamageItem&, const DamageItem&) = default;
};

// How GIFImage::SaveToStream writes a document.
struct SaveOptions {
  // The same animation in fewer bytes: frames cropped to what changes,
  // unchanged pixels transparent, identical frames merged, local tables
  // dropped or fitted (see optimize/gif_optimizer.h). The document itself is
  // saved as usual first and stays as that leaves it.
  bool Optimize = false;
};

class GIFImage : public Graphic {
 public:
  GIFImage();
  ~GIFImage() override;
  GIFImage(const GIFImage&) = delete;
  GIFImage& operator=(const GIFImage&) = delete;

  const char* ClassName() const override { return "TGIFImage"; }

  // Life cycle and frame list.
  void ResetDocument();
  // ResetDocument, then notifies.
  void Clear();
  void ClearFrames();
  int Count() const { return static_cast<int>(frames_.size()); }
  // Raises "List index out of bounds (%d)" outside 0..Count-1.
  GIFFrame* Frames(int index) const;
  int FrameIndex() const { return frameIndex_; }
  // Clamped to -1..Count-1; notifies when it changes.
  void SetFrameIndex(int index);
  // Appends a frame made from the graphic and makes it current; returns its
  // index. Does not notify. A picture the picture limits do not allow (or
  // wider or higher than 65535) raises EInvalidGraphic "Picture too large
  // for a GIF frame (...)"; when the frame cannot take the picture, nothing
  // is appended.
  virtual int AppendFrame(Graphic* graphic);
  void RemoveFrame(int index);
  void MoveFrame(int curIndex, int newIndex);
  // Takes frame index out of the list without destroying it (to put it back
  // with InsertFrame, or elsewhere). FrameIndex stays valid as RemoveFrame
  // leaves it; the screen is not measured again and nothing is notified.
  // Raises "List index out of bounds (%d)" outside 0..Count-1.
  std::unique_ptr<GIFFrame> TakeFrame(int index);
  // Puts a frame of this document (one taken out, or made for it) at index
  // 0..Count, before the frame there. FrameIndex keeps its value; nothing is
  // notified. Raises "List index out of bounds (%d)" outside 0..Count, and a
  // GIF error for a frame of another document.
  void InsertFrame(int index, std::unique_ptr<GIFFrame> frame);
  // The logical screen becomes the smallest that holds the screen a file
  // declared (for a document read from one) and every frame placed by an
  // edit; a new document's screen is the bounding box of its frames. Frames
  // are measured without decoding them.
  void RecomputeLogicalSize();

  // Animation-wide properties.
  uint16_t LogicalWidth();
  uint16_t LogicalHeight();
  Color Background() const { return background_; }
  void SetBackground(Color color);
  bool LoopEnabled() const { return loopEnabled_; }
  void SetLoopEnabled(bool value);
  // Loop count of the looping block; 0 = forever. A file's count is kept
  // as it is (up to 65535); the setter takes at most 30000.
  uint16_t Repeats() const { return repeats_; }
  void SetRepeats(uint16_t value);
  const StringList& Comment() const { return data_->Comment; }
  void SetComment(const StringList& lines);
  GIFVersion FormatVersion() const { return formatVersion_; }
  // Frames were dropped because decoding was cancelled.
  bool Damaged() const { return damaged_; }
  // What is wrong with the data this document was read from: what reading
  // had to skip or lose (stray bytes, a frame cut off in its descriptor),
  // then every damaged frame known so far. Frames not decoded yet are known
  // after CheckAllFrames. Empty for sound data.
  std::vector<DamageItem> DamageReport() const;
  // Decodes (or checks) every frame, so that DamageReport is complete.
  void CheckAllFrames();
  GIFData* Data() const { return data_; }
  // Gives this document its own copy of shared animation-wide data.
  void UniqueData();
  // Whether the document can be given a global colour table: it has none,
  // and no frame would be drawn with one (every encoded frame has a table
  // of its own).
  bool CanTakeGlobalColorTable() const;
  // Gives such a document the table, its entries rounded up to a power of
  // two (a file holds the background colour only as an index into a global
  // table); nothing for any other document or an empty table. Does not
  // notify.
  void TakeGlobalColorTable(const GIFColors& table);

  // Decoding.
  // The decoded bitmap of frame FrameIndex, or of frame 0 when FrameIndex is
  // out of range. Only for documents that have frames.
  lorvane::Bitmap* CurrentBitmap();
  // Decodes every frame; a cancel (EAbort) drops the frames from the
  // cancelled one on and marks the document Damaged.
  void DecodeAllFrames();

  // Encoding (frame_encoding.cpp).
  // Gives every frame without encoded data its raster (reducing colours
  // where needed) and brings every frame's extensions up to date. With
  // refreshBitmaps, reduced true-colour pictures are decoded again for
  // display.
  void EncodeAllFrames(bool refreshBitmaps);
  // Turns every frame and the background gray.
  void ConvertToGrayscale(bool encodeNow);

  // Reading: the common reader behind LoadFromStream and ReadData.
  void ReadGIF(int64_t size, Stream& stream, bool decodeFirstFrame);

  // Graphic.
  void Assign(Persistent* source) override;
  void AssignTo(Persistent* dest) override;
  void Draw(Canvas& canvas, const Rect& rect) override;
  bool Equals(Graphic* graphic) override;
  bool GetEmpty() override;
  int GetWidth() override;
  int GetHeight() override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  Palette GetPalette() override;
  bool GetTransparent() override;
  void LoadFromStream(Stream& stream) override;
  // A file of no bytes is no GIF: refused with a message that says so,
  // where a stream at its end gives an empty document.
  void LoadFromFile(const std::string& path) override;
  void SaveToStream(Stream& stream) override;
  // SaveToStream with options (optimize/gif_optimizer.cpp); without Optimize,
  // the same bytes as SaveToStream(stream).
  void SaveToStream(Stream& stream, const SaveOptions& options);
  // A copy that shares no counted object with this document: rasters and
  // animation-wide data of its own (the rasters' bytes shared until either
  // side writes them), decoded pictures only for frames without a raster,
  // no listeners. What another thread may save while this one goes on
  // editing (model/detached_copy.cpp).
  std::unique_ptr<GIFImage> DetachedCopy() const;
  void ReadData(Stream& stream) override;
  void WriteData(Stream& stream) override;
  // Clipboard (gif_clipboard.cpp): the "GIF Image" block, then a bitmap of
  // frame 0; taking the block back, or else the clipboard's bitmap.
  void SaveToClipboardFormat(Clipboard& clipboard) override;
  void LoadFromClipboardFormat(Clipboard& clipboard, const std::string& format) override;

  // Passes a decode or encode pass's progress to OnProgress with this
  // document as sender.
  void ReportProgress(ProgressStage stage, uint8_t percentDone, const std::string& message);
  // The progress routine handed to the LZW coder; empty when nobody listens.
  std::function<void(ProgressStage, uint8_t, const std::string&)> ProgressRoutine();

  // Sets Modified and calls OnChange.
  void Changed() { Graphic::Changed(this); }

 private:
  friend class DocumentValues;
  friend class GIFFrame;
  friend class GIFReader;
  friend class GIFReaderImpl;
  friend class GIFWriter;

  std::unique_ptr<GIFFrame> NewFrame() { return std::make_unique<GIFFrame>(this); }
  // Decodes the frames not decoded yet on every core, when nobody listens to
  // progress (its handler is called on one thread) and there is enough to
  // share; failures are left for DecodeAllFrames to meet in frame order.
  void DecodeFramesAhead();
  void RaiseVersion(GIFVersion version) {
    if (version > formatVersion_) formatVersion_ = version;
  }
  void GrowLogicalSize(int64_t right, int64_t bottom);

  GIFData* data_ = nullptr;
  GIFVersion formatVersion_ = gvNone;
  // The screen the file declared (its zero sides made to hold the frames);
  // 0 x 0 for a document not read from a file.
  Extent fileScreen_;
  // The file had a looping block: kept also with a single frame.
  bool loopBlockRead_ = false;
  // What reading skipped or lost.
  std::vector<DamageItem> readNotes_;
  std::vector<std::unique_ptr<GIFFrame>> frames_;
  int frameIndex_ = -1;
  uint16_t logicalWidth_ = 0;
  uint16_t logicalHeight_ = 0;
  Color background_ = clNone;
  bool loopEnabled_ = false;
  bool damaged_ = false;
  uint16_t repeats_ = 1;
};

}  // namespace lorvane
