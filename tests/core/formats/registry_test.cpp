// The picture registry: extensions and clipboard formats lead to classes,
// file dialogs get their filters from it.
#include <gtest/gtest.h>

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

namespace lorvane {
namespace {

using test::TempFile;

class PictureRegistryTest : public ::testing::Test {
 protected:
  // A fresh registration, so the order of the entries is known.
  void SetUp() override {
    UnregisterCoreFormats();
    RegisterCoreFormats();
  }
  PictureRegistry& registry = PictureRegistry::Instance();
};

TEST_F(PictureRegistryTest, CoreFormatsLeadToTheirClasses) {
  struct Row {
    const char* extension;
    const char* description;
    const char* className;
  };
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
  EXPECT_EQ(registry.FindByExtension("xyz"), nullptr);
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
  EXPECT_EQ(registry.GraphicFilter(kAllGraphicClasses), all);

  EXPECT_EQ(registry.GraphicFilter("TGIFImage"), "CompuServe GIF Image (*.gif)|*.gif");
  EXPECT_EQ(registry.GraphicFilter("TIcon"), "All (*.ico;*.cur)|*.ico;*.cur|Icons (*.ico)|*.ico|Cursors (*.cur)|*.cur");
  EXPECT_EQ(registry.GraphicExtension("TGIFImage"), "gif");
  EXPECT_EQ(registry.GraphicExtension("TIcon"), "ico");
  EXPECT_EQ(registry.GraphicExtension("TNothing"), "");
}

TEST_F(PictureRegistryTest, UnregisteringDropsFileAndClipboardEntries) {
  registry.UnregisterGraphicClass("TGIFImage");
  EXPECT_EQ(registry.FindByExtension("gif"), nullptr);
  EXPECT_EQ(registry.FindClipboardFormat(kGIFClipboardFormat), nullptr);
  EXPECT_EQ(registry.GraphicFilter("TGIFImage"), "");
  EXPECT_EQ(registry.GraphicFilter().find("gif"), std::string::npos);
  RegisterCoreFormats();
  EXPECT_NE(registry.FindByExtension("gif"), nullptr);
  // Registering again keeps one entry per extension.
  const std::string filter = registry.GraphicFilter();
  EXPECT_EQ(filter.find("(*.gif)"), filter.rfind("(*.gif)"));
}

TEST_F(PictureRegistryTest, LoadPictureChoosesTheClassByExtension) {
  TempFile icon("Picture.ICO", test::BuildIconFile(1, {test::SolidIcon(4, 3, 0x00FF00)}));
  std::unique_ptr<Graphic> graphic = registry.LoadPicture(icon.path());
  ASSERT_NE(dynamic_cast<Icon*>(graphic.get()), nullptr);
  EXPECT_EQ(graphic->Width(), 4);
  EXPECT_EQ(graphic->Height(), 3);

  TempFile unknown("notes.txt", {1, 2, 3});
  try {
    registry.LoadPicture(unknown.path());
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.txt)");
  }
  TempFile none("README", {1});
  EXPECT_THROW(registry.LoadPicture(none.path()), EInvalidGraphic);
}

TEST_F(PictureRegistryTest, ClipboardContentIsTakenInTheClipboardsOrder) {
  MemoryClipboard clipboard;
  EXPECT_FALSE(registry.CanLoadFromClipboard(clipboard));
  EXPECT_THROW(registry.LoadFromClipboard(clipboard), EInvalidGraphic);

  // An unknown format first, then a bitmap: the bitmap is taken.
  Bitmap bitmap;
  bitmap.NewDib(3, 2, 24);
  clipboard.SetData("text/plain", {'h', 'i'});
  clipboard.SetBitmap(bitmap);
  ASSERT_TRUE(registry.CanLoadFromClipboard(clipboard));
  std::unique_ptr<Graphic> graphic = registry.LoadFromClipboard(clipboard);
  ASSERT_NE(dynamic_cast<Bitmap*>(graphic.get()), nullptr);
  EXPECT_EQ(graphic->Width(), 3);
  EXPECT_EQ(clipboard.Formats(), (std::vector<std::string>{"text/plain", kBitmapClipboardFormat}));
}

}  // namespace
}  // namespace lorvane
