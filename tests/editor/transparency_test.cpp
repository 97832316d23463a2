// Which pixels are transparent: the editor shows every pixel of a frame's
// transparent colour transparent, a file marks one index. After Grayscale
// and after a transparent colour is picked, what is shown, what is saved
// and what is reopened are the same pixels.
#include <gtest/gtest.h>

#include "codec/core_formats.h"
#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "editor/property_pages.h"
#include "model/gif_frame.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/stream.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"
#ifdef LORVANE_HAVE_GIFLIB
#include "support/giflib_util.h"
#endif

namespace lorvane {
namespace {

using test::Bytes;
using test::GifBuilder;
using test::Rgb;

// Red and this green turn the same gray (76).
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 130, 0};
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// Frame index's transparent pixels, top row first, 'T' for transparent.
struct Transparent {
  std::string shown;     // by the editor: the picture's pixels of the transparent colour
  std::string saved;     // by the saved file: its pixels of the marked index (giflib's reading)
  std::string reopened;  // by the editor, of the saved file opened again
};

std::string Shown(GIFFrame& frame) {
  std::string mask;
  Bitmap* picture = frame.DecodedBitmap();
  const Color key = frame.TransparentColor() == clNone ? clNone : ColorToRGB(frame.TransparentColor());
  for (int y = 0; y < picture->Height(); ++y)
    for (int x = 0; x < picture->Width(); ++x) mask += picture->Pixel(x, y) == key ? 'T' : '.';
  return mask;
}

Transparent TransparentPixels(GIFImage& document, int index) {
  Transparent t;
  t.shown = Shown(*document.Frames(index));
  MemoryStream stream;
  document.SaveToStream(stream);
  const Bytes saved(stream.Memory(), stream.Memory() + stream.Length());
#ifdef LORVANE_HAVE_GIFLIB
  const test::GiflibFrame frame = test::GiflibDecode(saved).at(static_cast<size_t>(index));
  for (uint8_t pixel : frame.indices) t.saved += pixel == frame.transparentIndex ? 'T' : '.';
#else
  t.saved = t.shown;
#endif
  GIFImage reopened;
  test::LoadGif(reopened, saved);
  t.reopened = Shown(*reopened.Frames(index));
  return t;
}

void ExpectTransparent(GIFImage& document, int index, const std::string& pixels) {
  const Transparent t = TransparentPixels(document, index);
  EXPECT_EQ(t.shown, pixels) << "frame " << index;
  EXPECT_EQ(t.saved, pixels) << "frame " << index;
  EXPECT_EQ(t.reopened, pixels) << "frame " << index;
}

class Picker : public ColorPicker {
 public:
  PaletteChoice answer;
  PaletteChoice Pick(const Palette&, Color) override { return answer; }
  void Beep() override {}
};

class TransparencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreFormats();
    commands_ = std::make_unique<DocumentCommands>(view_, dialogs_, clipboard_);
    view_.commands = commands_.get();
    pages_ = std::make_unique<PropertyPages>(*commands_, picker_);
  }
  void TearDown() override { view_.commands = nullptr; }

  GIFImage& Doc() { return commands_->Document(); }
  void Load(const Bytes& gif) {
    test::LoadGif(Doc(), gif);
    commands_->SetDocumentModified(false);
  }

  test::FakeView view_;
  test::FakeDialogs dialogs_;
  MemoryClipboard clipboard_;
  Picker picker_;
  std::unique_ptr<DocumentCommands> commands_;
  std::unique_ptr<PropertyPages> pages_;
};

// Red and green turn the same gray; only green is transparent, on a frame
// of the global table and on one of its own table.
TEST_F(TransparencyTest, GrayscaleKeepsTheSamePixelsTransparent) {
  const std::vector<uint8_t> pixels = {0, 0, 1, 1, 2, 2, 3, 3};
  Load(GifBuilder()
           .Header()
           .Screen(8, 1, {kRed, kGreen, kWhite, kBlack})
           .GraphicControl(10, 0, 1)
           .SimpleImage(0, 0, 8, 1, pixels)
           .GraphicControl(10, 0, 1)
           .SimpleImage(0, 0, 8, 1, pixels, 2, {kRed, kGreen, kWhite, kBlack})
           .Trailer()
           .bytes());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Shown(*Doc().Frames(i)), "..TT....") << i;
  commands_->Execute(Command::Grayscale);
  ASSERT_TRUE(dialogs_.errors.empty());
  ASSERT_TRUE(Doc().Frames(0)->Grayscale());
  // Shown gray as before: red and green are the same gray.
  EXPECT_EQ(Doc().Frames(1)->DecodedBitmap()->Pixel(0, 0), RGB(76, 76, 76));
  for (int i = 0; i < 2; ++i) ExpectTransparent(Doc(), i, "..TT....");
}

// Entries 0 and 2 share a colour; the entry picked is the one whose pixels
// turn transparent.
TEST_F(TransparencyTest, ThePickedEntryAloneBecomesTransparent) {
  const struct {
    int entry;
    const char* pixels;
  } rows[] = {{0, "TT......"}, {2, "....TT.."}};
  for (const auto& row : rows) {
    Load(GifBuilder()
             .Header()
             .Screen(8, 1, {kBlack, kWhite})
             .SimpleImage(0, 0, 8, 1, {0, 0, 1, 1, 2, 2, 3, 3}, 2, {kRed, kGreen, kRed, kWhite})
             .Trailer()
             .bytes());
    picker_.answer = PaletteChoice{RGB(255, 0, 0), row.entry};
    pages_->ChooseTransparentColor();
    EXPECT_TRUE(commands_->DocumentModified());
    EXPECT_TRUE(pages_->Image().transparent);
    ExpectTransparent(Doc(), 0, row.pixels);
    // The pixels of the other entry keep their red.
    EXPECT_EQ(Doc().Frames(0)->DecodedBitmap()->Pixel(row.entry == 0 ? 4 : 0, 0), RGB(255, 0, 0));
  }
}

}  // namespace
}  // namespace lorvane
