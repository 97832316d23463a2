// Animated WebP through Qt's image plugin: every frame composed, with its
// time. The fixtures are built here: lossless frames of one colour each
// (every prefix code holds a single symbol, so pixels take no bits).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>

#include "codec/core_formats.h"
#include "core/formats/picture_recipes.h"
#include "formats/animated_picture.h"
#include "formats/extra_formats.h"
#include "platform/argb_picture.h"
#include "platform/exceptions.h"
#include "platform/picture_registry.h"

namespace lorvane {
namespace {

using test::ByteVector;
using test::ByteWriter;
using test::TempFile;

// Bits packed from the lowest bit of each byte up, as lossless WebP reads them.
struct BitWriter {
  ByteVector bytes;
  int used = 8;
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= uint8_t(1 << used);
      ++used;
    }
  }
};

// A lossless ("VP8L") picture of width x height pixels of one 0xAARRGGBB
// colour.
ByteVector SolidLossless(int width, int height, uint32_t argb) {
  BitWriter bits;
  bits.Put(0x2F, 8);  // signature
  bits.Put(uint32_t(width - 1), 14);
  bits.Put(uint32_t(height - 1), 14);
  bits.Put((argb >> 24) != 0xFF ? 1 : 0, 1);  // alpha is used
  bits.Put(0, 3);                             // version
  bits.Put(0, 1);                             // no transform
  bits.Put(0, 1);                             // no colour cache
  bits.Put(0, 1);                             // no meta prefix codes
  // Green, red, blue, alpha, distance: each a simple code of one 8-bit symbol.
  for (uint32_t symbol : {(argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb & 0xFF, argb >> 24, 0u}) {
    bits.Put(1, 1);  // simple
    bits.Put(0, 1);  // one symbol
    bits.Put(1, 1);  // of 8 bits
    bits.Put(symbol, 8);
  }
  return bits.bytes;
}

ByteWriter& U24(ByteWriter& w, uint32_t v) { return w.u8(uint8_t(v)).u8(uint8_t(v >> 8)).u8(uint8_t(v >> 16)); }

struct WebPFrame {
  int x, y, width, height;  // x and y even
  uint32_t argb;
  uint32_t durationMs;
  bool blend;
  bool broken = false;  // the header alone, no pixels
};

ByteVector AnimatedWebP(int width, int height, const std::vector<WebPFrame>& frames) {
  ByteWriter vp8x;
  vp8x.u8(0x02 | 0x10).u8(0).u8(0).u8(0);  // animation, alpha
  U24(vp8x, uint32_t(width - 1));
  U24(vp8x, uint32_t(height - 1));
  ByteWriter anim;
  anim.u32(0).u16(0);  // background (viewers may ignore it), loop for ever
  std::vector<ByteVector> chunks = {test::Chunk("VP8X", vp8x.data), test::Chunk("ANIM", anim.data)};
  for (const WebPFrame& f : frames) {
    ByteWriter anmf;
    U24(anmf, uint32_t(f.x / 2));
    U24(anmf, uint32_t(f.y / 2));
    U24(anmf, uint32_t(f.width - 1));
    U24(anmf, uint32_t(f.height - 1));
    U24(anmf, f.durationMs);
    anmf.u8(f.blend ? 0 : 2);  // bit 1: do not blend; bit 0 clear: no disposal
    ByteVector pixels = SolidLossless(f.width, f.height, f.argb);
    if (f.broken) pixels.resize(5);
    anmf.raw(test::Chunk("VP8L", pixels));
    chunks.push_back(test::Chunk("ANMF", anmf.data));
  }
  return test::Riff("WEBP", chunks);
}

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kClear = 0x00000000;

// 4 x 3: red; a blue 2 x 2 drawn over it at (2, 0); a clear 2 x 2 put in
// (not blended) at (0, 0).
ByteVector ThreeFrames(bool lastBroken = false) {
  return AnimatedWebP(4, 3, {{0, 0, 4, 3, kRed, 100, true}, {2, 0, 2, 2, kBlue, 250, true},
                             {0, 0, 2, 2, kClear, 125, false, lastBroken}});
}

class AnimatedWebPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreFormats();
    RegisterExtraFormats();
  }
  std::unique_ptr<Graphic> Load(const std::string& name, const ByteVector& bytes) {
    TempFile file(name, bytes);
    return PictureRegistry::Instance().LoadPicture(file.path());
  }
};

// What a frame shows, row by row: R red, B blue, . clear.
std::string Look(const ArgbImage& image) {
  std::string look;
  for (int y = 0; y < image.height; ++y) {
    if (y) look += '|';
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      look += (p >> 24) == 0 ? '.' : p == kRed ? 'R' : p == kBlue ? 'B' : '?';
    }
  }
  return look;
}

TEST_F(AnimatedWebPTest, EveryFrameComesComposedWithItsTime) {
  const std::unique_ptr<Graphic> picture = Load("three.webp", ThreeFrames());
  auto* animation = dynamic_cast<AnimatedPicture*>(picture.get());
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->FrameCount(), 3);
  // The picture itself is the first frame.
  EXPECT_EQ(Look(dynamic_cast<ArgbPicture&>(*picture).Image()), "RRRR|RRRR|RRRR");

  std::vector<std::string> looks;
  std::vector<uint32_t> delays;
  animation->ReadFrames([&](Graphic& frame, uint32_t delayMs) {
    auto& pixels = dynamic_cast<ArgbPicture&>(frame);
    looks.push_back(Look(pixels.Image()));
    delays.push_back(delayMs);
    EXPECT_EQ(frame.Transparent(), looks.size() == 3) << looks.size();
  });
  EXPECT_EQ(looks, (std::vector<std::string>{"RRRR|RRRR|RRRR", "RRBB|RRBB|RRRR", "..BB|..BB|RRRR"}));
  EXPECT_EQ(delays, (std::vector<uint32_t>{100, 250, 125}));
}

TEST_F(AnimatedWebPTest, StillPicturesAreOneFrame) {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const struct {
    const char* name;
    ByteVector bytes;
  } rows[] = {{"still.png", ByteVector(png.begin(), png.end())},
              {"still.webp", AnimatedWebP(4, 3, {{0, 0, 4, 3, kRed, 100, true}})}};
  for (const auto& row : rows) {
    const std::unique_ptr<Graphic> picture = Load(row.name, row.bytes);
    auto* animation = dynamic_cast<AnimatedPicture*>(picture.get());
    ASSERT_NE(animation, nullptr) << row.name;
    EXPECT_EQ(animation->FrameCount(), 1) << row.name;
    int frames = 0;
    animation->ReadFrames([&](Graphic& frame, uint32_t) {
      ++frames;
      EXPECT_EQ(&frame, picture.get()) << row.name;
    });
    EXPECT_EQ(frames, 1) << row.name;
  }
}

TEST_F(AnimatedWebPTest, AFrameThatCannotBeDecodedRaisesAfterTheFramesBefore) {
  const std::unique_ptr<Graphic> picture = Load("broken.webp", ThreeFrames(true));
  auto* animation = dynamic_cast<AnimatedPicture*>(picture.get());
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(animation->FrameCount(), 3);
  int frames = 0;
  try {
    animation->ReadFrames([&](Graphic&, uint32_t) { ++frames; });
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("WEBP image is not valid: frame 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(frames, 2);
}

}  // namespace
}  // namespace lorvane
