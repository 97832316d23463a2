// The picture registry: extensions and clipboard formats lead to classes,
// file dialogs get their filters from it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ani/ani_image.h"
#include "codec/core_formats.h"
#include "codec/gif_clipboard.h"
#include "core/formats/picture_recipes.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/exceptions.h"
#include "platform/icon.h"
#include "platform/picture_registry.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::ByteVector;
using test::TempFile;

// The message of the error LoadPicture raises for the file, which must be of
// class E.
template <class E>
std::string LoadError(const std::string& path) {
  // An error of class E gives its message; any other std::exception fails the test and gives an
  // empty string.
  try {
    PictureRegistry::Instance().LoadPicture(path);
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected class, message " << e.what();
    return "";
  }
  // Reached only when LoadPicture returned without throwing.
  ADD_FAILURE() << path << " loaded";
  return "";
}

class PictureRegistryTest : public ::testing::Test {
 protected:
  // A fresh registration, so the order of the entries is known.
  void SetUp() override {
    // Unregistering first clears what earlier tests added or removed, so the entries are in core
    // registration order.
    UnregisterCoreFormats();
    RegisterCoreFormats();
  }
  // The registry is one shared instance, so a test's changes last until the next SetUp.
  PictureRegistry& registry = PictureRegistry::Instance();
};

TEST_F(PictureRegistryTest, CoreFormatsLeadToTheirClasses) {
  struct Row {
    const char* extension;
    const char* description;
    const char* className;
  };
  // Both ico and cur lead to TIcon, and each factory must build an object whose ClassName matches
  // its entry.
  const Row rows[] = {
      {"gif", "CompuServe GIF Image", "TGIFImage"}, {"bmp", "Bitmaps", "TBitmap"}, {"ico", "Icons", "TIcon"},
      {"cur", "Cursors", "TIcon"},                  {"ani", "ANI Image", "TAniImage"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    const PictureFormat* format = registry.FindByExtension(row.extension);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->description, row.description);
    EXPECT_EQ(format->className, row.className);
    EXPECT_STREQ(format->factory()->ClassName(), row.className);
  }
  // Case and a leading dot do not matter.
  EXPECT_EQ(registry.FindByExtension(".GIF"), registry.FindByExtension("gif"));
  EXPECT_EQ(registry.FindByExtension("Ani"), registry.FindByExtension("ani"));
  // An unknown extension gives nullptr rather than an error.
  EXPECT_EQ(registry.FindByExtension("xyz"), nullptr);
  // The GIF clipboard format has its own entry, leading to the GIF class.
  const ClipboardPictureFormat* clip = registry.FindClipboardFormat(kGIFClipboardFormat);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->className, "TGIFImage");
}

TEST_F(PictureRegistryTest, FiltersListEveryFormatAndOneClassAlone) {
  const std::string all = registry.GraphicFilter();
  // One combined entry first, then one per format.
  EXPECT_EQ(all.rfind("All (*.gif;*.bmp;*.ico;*.cur;*.ani", 0), 0u) << all;
  EXPECT_NE(all.find("|CompuServe GIF Image (*.gif)|*.gif"), std::string::npos) << all;
  EXPECT_NE(all.find("|ANI Image (*.ani)|*.ani"), std::string::npos) << all;
  // Asking for all classes gives the same filter as no argument.
  EXPECT_EQ(registry.GraphicFilter(kAllGraphicClasses), all);

  // A class with one format gets no combined entry, while TIcon, with two, gets one before its
  // formats.
  EXPECT_EQ(registry.GraphicFilter("TGIFImage"), "CompuServe GIF Image (*.gif)|*.gif");
  EXPECT_EQ(registry.GraphicFilter("TIcon"), "All (*.ico;*.cur)|*.ico;*.cur|Icons (*.ico)|*.ico|Cursors (*.cur)|*.cur");
  EXPECT_EQ(registry.GraphicExtension("TGIFImage"), "gif");
  // The class's first registered extension: ico comes before cur; an unknown class gives an empty
  // string.
  EXPECT_EQ(registry.GraphicExtension("TIcon"), "ico");
  EXPECT_EQ(registry.GraphicExtension("TNothing"), "");
}

TEST_F(PictureRegistryTest, UnregisteringDropsFileAndClipboardEntries) {
  registry.UnregisterGraphicClass("TGIFImage");
  EXPECT_EQ(registry.FindByExtension("gif"), nullptr);
  EXPECT_EQ(registry.FindClipboardFormat(kGIFClipboardFormat), nullptr);
  // An unregistered class gives an empty filter, and the full filter no longer mentions gif.
  EXPECT_EQ(registry.GraphicFilter("TGIFImage"), "");
  EXPECT_EQ(registry.GraphicFilter().find("gif"), std::string::npos);
  // Registering again on top of entries that are still there.
  RegisterCoreFormats();
  EXPECT_NE(registry.FindByExtension("gif"), nullptr);
  // Registering again keeps one entry per extension.
  const std::string filter = registry.GraphicFilter();
  // Equal first and last positions show the GIF entry is not listed twice.
  EXPECT_EQ(filter.find("(*.gif)"), filter.rfind("(*.gif)"));
}

TEST_F(PictureRegistryTest, LoadPictureChoosesTheClassByExtension) {
  // The upper-case extension still picks the icon class.
  TempFile icon("Picture.ICO", test::BuildIconFile(1, {test::SolidIcon(4, 3, 0x00FF00)}));
  std::unique_ptr<Graphic> graphic = registry.LoadPicture(icon.path());
  ASSERT_NE(dynamic_cast<Icon*>(graphic.get()), nullptr);
  EXPECT_EQ(graphic->Width(), 4);
  EXPECT_EQ(graphic->Height(), 3);

  TempFile unknown("notes.txt", {1, 2, 3});
  // The message is the path, then the unknown extension with its dot.
  EXPECT_EQ(LoadError<EInvalidGraphic>(unknown.path()), unknown.path() + ": Unknown picture file extension (.txt)");
  TempFile none("README", {1});
  // A name with no extension fails with the same error class.
  EXPECT_THROW(registry.LoadPicture(none.path()), EInvalidGraphic);
}

TEST_F(PictureRegistryTest, SignaturesRecogniseTheCoreFormats) {
  const ByteVector gif87 = test::SingleFrameGif("87a");
  // Starts with the bitmap signature but holds no header, so recognition must look past the first
  // two bytes.
  const ByteVector bmpText = {'B', 'M', 'W', ' ', 'c', 'a', 'r', 's', ' ', 'a', 'n', 'd', ' ', 'b', 'i', 'k', 'e', 's'};
  const struct {
    const char* what;
    ByteVector head;
    const char* extension;  // of the only format found; nullptr: none
  } rows[] = {
      {"GIF 87a", gif87, "gif"},
      {"GIF 89a", test::SingleFrameGif("89a"), "gif"},
      {"bitmap", test::BuildBmp({}), "bmp"},
      {"icon", test::BuildIconFile(1, {test::SolidIcon(2, 2, 0xFF0000)}), "ico"},
      {"cursor", test::BuildIconFile(2, {test::SolidIcon(2, 2, 0xFF0000)}), "cur"},
      {"animated cursor", test::Riff("ACON", {test::AniHeaderChunk(1, 1)}), "ani"},
      {"GIF cut in its version", ByteVector(gif87.begin(), gif87.begin() + 5), nullptr},
      {"text starting with BM", bmpText, nullptr},
      {"icon directory of no images", {0, 0, 1, 0, 0, 0}, nullptr},
      {"RIFF of another form", test::Riff("WAVE", {}), nullptr},
      {"nothing", {}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<const PictureFormat*> found = registry.FindBySignature(row.head);
    // Rows with no extension expect no format at all; the rest expect exactly one, so ico and cur
    // must not both match.
    if (!row.extension) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->extension, row.extension);
  }
}

// A 3 x 2 true-colour bitmap.
test::BmpRecipe PhotoRecipe() {
  test::BmpRecipe recipe;
  recipe.width = 3;
  recipe.height = 2;
  recipe.bits = 24;
  // Six zero pixels: two black rows of 9 bytes, each padded to 12.
  recipe.pixels = test::DibRows(3, 2, 24, std::vector<uint32_t>(6));
  return recipe;
}

// Each file's extension names a loader that refuses its content, so the format whose content
// matches loads it; a cursor named .ani becomes a TIcon.
TEST_F(PictureRegistryTest, ContentDecidesWhenTheExtensionsLoaderRefuses) {
  const struct {
    const char* name;
    ByteVector bytes;
    const char* className;
    int width;
  } rows[] = {
      {"animation.bmp", test::ThreeFrameGif(), "TGIFImage", 4},
      {"picture.dat", test::SingleFrameGif("89a"), "TGIFImage", 4},
      {"photo.gif", test::BuildBmp(PhotoRecipe()), "TBitmap", 3},
      {"pointer.ani", test::BuildIconFile(2, {test::SolidIcon(5, 5, 0x00FF00)}), "TIcon", 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFile file(row.name, row.bytes);
    std::unique_ptr<Graphic> graphic = registry.LoadPicture(file.path());
    EXPECT_STREQ(graphic->ClassName(), row.className);
    EXPECT_EQ(graphic->Width(), row.width);
  }
  TempFile gif("animation.bmp", test::ThreeFrameGif());
  std::unique_ptr<Graphic> graphic = registry.LoadPicture(gif.path());
  // A GIF loaded under a .bmp name keeps all three frames.
  EXPECT_EQ(dynamic_cast<GIFImage&>(*graphic).Count(), 3);
}

TEST_F(PictureRegistryTest, FilesNobodyTakesKeepTheFirstErrorAndNameTheFile) {
  // Starts like a bitmap, which the bitmap loader then refuses too: the icon
  // loader's error is the one that counts.
  const ByteVector bmp = test::BuildBmp({});
  // Twenty bytes of a bitmap under an .ico name: the icon loader fails, then the bitmap loader
  // too, and the reported error is the icon loader's with the path in front.
  TempFile icon("favicon.ico", ByteVector(bmp.begin(), bmp.begin() + 20));
  EXPECT_EQ(LoadError<EInvalidGraphic>(icon.path()), icon.path() + ": Icon image is not valid");

  // A class of its own survives the renaming.
  TempFile cursor("cursor.ani", test::Riff("ACON", {}));
  // An ACON form with no header chunk fails with EReadError, and the class stays EReadError once
  // the path is put in front.
  EXPECT_EQ(LoadError<EReadError>(cursor.path()), cursor.path() + ": Stream read error");

  // An error naming the file already is left as it is.
  const std::string missing = (std::filesystem::path(icon.path()).parent_path() / "missing.gif").string();
  // A file that does not exist raises EFOpenError, whose message must hold the path exactly once.
  const std::string message = LoadError<EFOpenError>(missing);
  EXPECT_EQ(message.find(missing), message.rfind(missing)) << message;
  EXPECT_NE(message.find(missing), std::string::npos) << message;
}

TEST_F(PictureRegistryTest, ClipboardContentIsTakenInTheClipboardsOrder) {
  MemoryClipboard clipboard;
  // An empty clipboard offers nothing, and loading from it throws EInvalidGraphic.
  EXPECT_FALSE(registry.CanLoadFromClipboard(clipboard));
  EXPECT_THROW(registry.LoadFromClipboard(clipboard), EInvalidGraphic);

  // An unknown format first, then a bitmap: the bitmap is taken.
  Bitmap bitmap;
  bitmap.NewDib(3, 2, 24);
  // Plain text is offered first, so the registry must pass over formats it has no entry for.
  clipboard.SetData("text/plain", {'h', 'i'});
  clipboard.SetBitmap(bitmap);
  ASSERT_TRUE(registry.CanLoadFromClipboard(clipboard));
  std::unique_ptr<Graphic> graphic = registry.LoadFromClipboard(clipboard);
  ASSERT_NE(dynamic_cast<Bitmap*>(graphic.get()), nullptr);
  EXPECT_EQ(graphic->Width(), 3);
  // Loading leaves the clipboard's formats in place, in their order.
  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{"text/plain", kBitmapClipboardFormat}));
}

}  // namespace
}  // namespace lorvane
