// The LZW decoder on raw code streams: codes in, palette indices out. Every
// case runs both the fast decoder and the plain reference decoder, which
// must agree to the byte, the progress call and the stream position.
#include "codec/lzw_decoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "core/codec/lzw_reference.h"
#include "core/codec/lzw_test_support.h"

namespace lorvane::lzw_test {
namespace {

constexpr int kUnwritten = 0xEE;  // fill that tells written zeros from untouched bytes

Outcome Both(const Bytes& raster, const Frame& frame, const RunOptions& options = {}) {
  Outcome fast = RunDecoder(DecodeRaster, raster, frame, options);
  Outcome reference = RunDecoder(ReferenceDecodeRaster, raster, frame, options);
  EXPECT_EQ(fast, reference) << "fast: " << Describe(fast, frame)
                             << "\nreference: " << Describe(reference, frame) << "\n"
                             << FirstDifference(fast, reference);
  return fast;
}

TEST(NextInterlacedRow, GivesTheGifPassOrder) {
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {5, {0, 4, 2, 1, 3}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
      {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  for (const auto& [height, order] : cases) {
    std::vector<int> rows{0};
    int pass = 0;
    for (int row = 0; (row = NextInterlacedRow(row, height, pass)) < height;) rows.push_back(row);
    EXPECT_EQ(rows, order) << "height " << height;
  }
}

TEST(NextInterlacedRow, VisitsEveryRowOnce) {
  for (int height = 1; height <= 100; ++height) {
    std::vector<int> seen(size_t(height), 0);
    int pass = 0;
    int visits = 1;
    seen[0] = 1;
    for (int row = 0; (row = NextInterlacedRow(row, height, pass)) < height; ++visits) ++seen[size_t(row)];
    EXPECT_EQ(visits, height) << "height " << height;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), height) << "height " << height;
  }
}

// Hand-made code streams with code size 2 (clear 4, end 5, first free 6)
// unless a case says otherwise.
struct Case {
  const char* name;
  Bytes raster;
  Frame frame;
  std::vector<int> indices;  // image order; kUnwritten where nothing was stored
  bool damaged = false;
  std::string error{};
  int64_t endPosition = -1;  // checked when not negative
};

Frame Row(int width, int colorBits = 2, bool tolerant = true) {
  Frame frame;
  frame.width = width;
  frame.colorBits = colorBits;
  frame.tolerant = tolerant;
  return frame;
}

Frame Grid(int width, int height, int colorBits = 2, bool tolerant = true) {
  Frame frame = Row(width, colorBits, tolerant);
  frame.height = height;
  return frame;
}

std::vector<Case> Cases() {
  const int U = kUnwritten;
  const Bytes cycle = CodeStream(2).Add({4, 1, 7, 7, 7, 5}).Raster();
  const Bytes shortRaster = CodeStream(2).Add({4, 1, 2}).Raster();
  // Width growth at an exact place: entry 7 is defined by the fourth code,
  // after which codes are 4 bits wide.
  Bytes growth =
      CodeStream(2).AddRaw(4, 3).AddRaw(1, 3).AddRaw(2, 3).AddRaw(3, 3).AddRaw(7, 4).AddRaw(5, 4).Raster();
  // Clear, 1 and 2 in the first sub-block of two bytes, then a sub-block
  // that promises 200 bytes and holds 3.
  Bytes promise = CodeStream(2).Add({4, 1, 2}).Raster(255, false);
  promise.insert(promise.end(), {200, 9, 9, 9});
  // The same with the first sub-block cut after the first byte: code 2
  // crosses into the broken one.
  Bytes crossing = Blocks(2, CodeStream(2).Add({4, 1, 2}).Data(), {1}, false);
  crossing.resize(3);
  crossing.insert(crossing.end(), {200, 9, 9, 9});

  return {
      {.name = "one pixel", .raster = CodeStream(2).Add({4, 1, 5}).Raster(), .frame = Row(1), .indices = {1}},
      {.name = "end code before the last row leaves zeros",
       .raster = CodeStream(2).Add({4, 1, 2, 5}).Raster(),
       .frame = Grid(3, 2),
       .indices = {1, 2, U, U, U, U}},
      {.name = "clear then end writes nothing",
       .raster = CodeStream(2).Add({4, 5}).Raster(),
       .frame = Row(2),
       .indices = {U, U}},
      {.name = "code equal to next free code",
       .raster = CodeStream(2).Add({4, 1, 6, 5}).Raster(),
       .frame = Row(3),
       .indices = {1, 1, 1}},
      {.name = "code above next free code reads like it",
       .raster = CodeStream(2).Add({4, 2, 7, 5}).Raster(),
       .frame = Row(3),
       .indices = {2, 2, 2}},
      {.name = "width grows after entry 7", .raster = growth, .frame = Row(5), .indices = {1, 2, 3, 2, 3}},
      // Encoders choose the code size freely: a 2-colour picture's codes 2
      // and 3 are pixels, and a 64-colour frame written at code size 2 has
      // table codes where its colours would be.
      {.name = "codes below the clear code are pixels whatever the colour depth",
       .raster = CodeStream(2).Add({4, 1, 2, 3, 6, 5}).Raster(),
       .frame = Row(7, 1),
       .indices = {1, 2, 3, 1, 2, U, U}},
      {.name = "codes from the first free code are strings whatever the colour depth",
       .raster = CodeStream(2).Add({4, 1, 2, 6, 7, 5}).Raster(),
       .frame = Row(6, 6),
       .indices = {1, 2, 1, 2, 2, 1}},
      {.name = "a code size above the colour depth has roots above the table",
       .raster = CodeStream(5).Add({32, 16, 3, 16, 34, 33}).Raster(),
       .frame = Row(5, 4),
       .indices = {16, 3, 16, 16, 3}},
      {.name = "a clear code after a clear code clears again",
       .raster = CodeStream(2).Add({4, 4, 1, 6, 5}).Raster(),
       .frame = Row(5),
       .indices = {1, 1, 1, U, U}},
      // Without a clear code in front, the first code defines no entry:
      // entry 6 is "1 2".
      {.name = "a stream may start without a clear code",
       .raster = CodeStream(2).Add({1, 2, 6, 5}).Raster(),
       .frame = Row(4),
       .indices = {1, 2, 1, 2}},
      {.name = "a table code with no string before it is corrupt",
       .raster = CodeStream(2).Add({4, 1, 4, 6, 5}).Raster(),
       .frame = Row(3),
       .indices = {1, U, U},
       .damaged = true},
      {.name = "a table code with no string before it is corrupt, strict",
       .raster = CodeStream(2).Add({7, 5}).Raster(),
       .frame = Row(2, 2, false),
       .indices = {U, U},
       .error = "EInvalidGraphicOperation: GIF encoded data is corrupt"},
      // Entry 7 from before the clear code still holds "2 3" and is walked
      // as the previous code of a code at the next free code.
      {.name = "stale entries survive a clear",
       .raster = CodeStream(2).Add({4, 1, 2, 3, 4, 0, 7, 7, 5}).Raster(),
       .frame = Row(9),
       .indices = {1, 2, 3, 0, 0, 0, 2, 3, 0}},
      {.name = "code size 1 without clear stops at once",
       .raster = CodeStream(2, 1).Add({1, 2, 5}).Raster(),
       .frame = Row(4),
       .indices = {U, U, U, U},
       .damaged = true},
      {.name = "code size 1 writes the pixel after each clear",
       .raster = CodeStream(2, 1).Add({4, 1, 4, 2, 3, 5}).Raster(),
       .frame = Row(4),
       .indices = {1, 2, U, U},
       .damaged = true},
      {.name = "code size 10 strict",
       .raster = CodeStream(9, 10).Add({512, 1, 513}).Raster(),
       .frame = Row(1, 2, false),
       .indices = {U},
       .error = "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
      {.name = "code size 0 strict",
       .raster = CodeStream(2, 0).Add({4, 1, 5}).Raster(),
       .frame = Row(1, 2, false),
       .indices = {U},
       .error = "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
      {.name = "chain cycle tolerant",
       .raster = cycle,
       .frame = Row(8),
       .indices = {1, 1, 1, 0, 0, 1, U, U},
       .damaged = true},
      {.name = "chain cycle strict",
       .raster = cycle,
       .frame = Row(8, 2, false),
       .indices = {1, 1, 1, 0, 0, 1, U, U},
       .error = "EInvalidGraphicOperation: GIF encoded data is corrupt"},
      // The seven padding bits of the last byte read as two more codes 0.
      {.name = "raster runs out tolerant",
       .raster = shortRaster,
       .frame = Grid(3, 2),
       .indices = {1, 2, 0, 0, U, U},
       .damaged = true,
       .endPosition = 5},
      {.name = "raster runs out strict",
       .raster = shortRaster,
       .frame = Grid(3, 2, 2, false),
       .indices = {1, 2, 0, 0, U, U},
       .error = "EReadError: Stream read error",
       .endPosition = 5},
      {.name = "raster ends with the last row",
       .raster = shortRaster,
       .frame = Row(2, 2, false),
       .indices = {1, 2},
       .endPosition = 4},
      {.name = "one code after the last row, nothing after it",
       .raster = promise,
       .frame = Row(1, 2, false),
       .indices = {1},
       .endPosition = 4},
      {.name = "the one code after the last row can still fail",
       .raster = crossing,
       .frame = Row(1),
       .indices = {1},
       .error = "EReadError: Stream read error",
       .endPosition = 7},
      {.name = "sub-block longer than the raster",
       .raster = promise,
       .frame = Row(5),
       .indices = {1, 2, 0, 0, U},
       .error = "EReadError: Stream read error",
       .endPosition = 8},
      {.name = "missing code size byte",
       .raster = {},
       .frame = Row(1),
       .indices = {U},
       .error = "EReadError: Stream read error",
       .endPosition = 0},
  };
}

TEST(DecodeRaster, HandMadeCodeStreams) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.fill = kUnwritten;
    const Outcome outcome = Both(c.raster, c.frame, options);
    EXPECT_EQ(Indices(outcome, c.frame), c.indices);
    EXPECT_EQ(outcome.damaged, c.damaged);
    EXPECT_EQ(outcome.error, c.error);
    if (c.endPosition >= 0) {
      EXPECT_EQ(outcome.endPosition, c.endPosition);
    }
  }
}

TEST(DecodeRaster, PacksFourBitRowsBottomUp) {
  // Odd width: the last byte of a row holds one pixel in its high nibble;
  // the row's padding is not touched.
  Frame frame = Grid(3, 2, 4);
  frame.bits = 4;
  RunOptions options;
  options.fill = kUnwritten;
  const Outcome outcome = Both(CodeStream(4).Add({16, 5, 6, 7, 8, 9, 10, 17}).Raster(), frame, options);
  const Bytes rows(outcome.buffer.begin(), outcome.buffer.begin() + 8);
  EXPECT_EQ(rows, (Bytes{0x89, 0xA0, 0xEE, 0xEE, 0x56, 0x70, 0xEE, 0xEE}));
}

TEST(DecodeRaster, PacksOneBitRowsFromBitSeven) {
  Frame frame = Row(10, 1);
  frame.bits = 1;
  RunOptions options;
  options.fill = kUnwritten;
  const Outcome outcome =
      Both(CodeStream(2).Add({4, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 5}).Raster(), frame, options);
  const Bytes row(outcome.buffer.begin(), outcome.buffer.begin() + 4);
  EXPECT_EQ(row, (Bytes{0xB2, 0xC0, 0xEE, 0xEE}));
}

TEST(DecodeRaster, PutsInterlacedRowsInTheirPlaces) {
  Frame frame = Grid(1, 9, 4);
  frame.interlaced = true;
  const Outcome outcome = Both(CodeStream(4).Add({16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 17}).Raster(), frame);
  EXPECT_EQ(Indices(outcome, frame), (std::vector<int>{0, 5, 3, 6, 2, 7, 4, 8, 1}));
}

// Four pixels in three 1-byte sub-blocks (raster of 8 bytes): clear, 1, 2, 3
// at 3 bits, then 0 and end at 4 bits.
Bytes ProgressRaster() { return Blocks(2, CodeStream(2).Add({4, 1, 2, 3, 0, 5}).Data(), {1}); }

TEST(DecodeRaster, ReportsProgressAfterEveryCodeOfTheMainLoop) {
  RunOptions options;
  options.progress = true;
  const Outcome outcome = Both(ProgressRaster(), Row(4), options);
  // The code after the clear code is read inside the clear step and not
  // reported; the end code is read from the third sub-block (position 7 of
  // 8), the terminator never.
  EXPECT_EQ(outcome.progress, (std::vector<std::string>{"s0 ", "r62 ", "r62 ", "r62 ", "r87 ", "e100 "}));
  EXPECT_EQ(outcome.endPosition, 7);
  EXPECT_EQ(Indices(outcome, Row(4)), (std::vector<int>{1, 2, 3, 0}));
}

TEST(DecodeRaster, CountsProgressFromTheStreamStart) {
  RunOptions options;
  options.progress = true;
  options.before = Bytes(8, 0x77);  // the raster sits at 8..15 of 16 bytes
  const Outcome outcome = Both(ProgressRaster(), Row(4), options);
  EXPECT_EQ(outcome.progress, (std::vector<std::string>{"s0 ", "r81 ", "r81 ", "r81 ", "r93 ", "e100 "}));
}

TEST(DecodeRaster, ReportsTheEndingStageWithTheError) {
  RunOptions options;
  options.progress = true;
  Frame frame = Grid(3, 2, 2, false);
  const Outcome outcome = Both(CodeStream(2).Add({4, 1, 2}).Raster(), frame, options);
  // Raster of 5 bytes, its one sub-block read with the first code; running
  // out of codes is not a code and is not reported.
  EXPECT_EQ(outcome.progress,
            (std::vector<std::string>{"s0 ", "r80 ", "r80 ", "r80 ", "e0 Stream read error"}));
  EXPECT_EQ(outcome.error, "EReadError: Stream read error");

  const Outcome missing = Both({}, Row(1), options);
  EXPECT_EQ(missing.progress, (std::vector<std::string>{"s0 ", "e0 Stream read error"}));
}

TEST(DecodeRaster, AnAbortFromTheProgressRoutineEndsAndPropagates) {
  RunOptions options;
  options.progress = true;
  options.fill = kUnwritten;
  options.abortAtCall = 2;  // the report after the second pixel
  const Outcome outcome = Both(ProgressRaster(), Row(4), options);
  EXPECT_EQ(outcome.error, "EAbort: Operation aborted");
  EXPECT_EQ(outcome.progress, (std::vector<std::string>{"s0 ", "r62 ", "r62 ", "e0 Operation aborted"}));
  EXPECT_EQ(Indices(outcome, Row(4)), (std::vector<int>{1, 2, kUnwritten, kUnwritten}));

  options.abortAtCall = 0;  // the starting stage
  const Outcome atStart = Both(ProgressRaster(), Row(4), options);
  EXPECT_EQ(atStart.progress, (std::vector<std::string>{"s0 ", "e0 Operation aborted"}));
  EXPECT_EQ(atStart.endPosition, 0);
}

// Images through the test's encoder come back unchanged, with full tables,
// deferred clears, long runs and every output depth.
TEST(DecodeRaster, DecodesEncodedImages) {
  std::mt19937 rng(7);
  struct Shape {
    int width, height, colorBits, bits;
    bool interlaced;
    EncodeOptions options;
    int runLength;  // 1 for noise
  };
  const std::vector<Shape> shapes = {
      {320, 200, 8, 8, false, {}, 1},
      {320, 200, 8, 8, true, {}, 3},
      {301, 97, 4, 4, false, {false, 0, true}, 2},  // full table kept until the end
      {257, 65, 1, 1, true, {}, 5},
      {640, 480, 2, 4, false, {}, 900},  // long strings
      {400, 300, 8, 8, false, {true, 0.002, true}, 4},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " c" << s.colorBits);
    std::vector<uint8_t> image;
    std::uniform_int_distribution<int> colour(0, (1 << s.colorBits) - 1);
    while (image.size() < size_t(s.width) * size_t(s.height))
      image.insert(image.end(), size_t(1 + rng() % s.runLength), uint8_t(colour(rng)));
    image.resize(size_t(s.width) * size_t(s.height));
    const int codeSize = std::max(2, s.colorBits);
    const Bytes raster = EncodeLzw(image, codeSize, s.options, &rng).Raster();
    Frame frame = Grid(s.width, s.height, s.colorBits, false);
    frame.bits = s.bits;
    frame.interlaced = s.interlaced;
    const Outcome outcome = Both(raster, frame);
    EXPECT_EQ(outcome.error, "");
    std::vector<int> expected(size_t(s.width) * size_t(s.height));
    // Interlaced rows arrive in pass order.
    int row = 0, pass = 0;
    for (int i = 0; i < s.height; ++i) {
      std::copy(image.begin() + ptrdiff_t(i) * s.width, image.begin() + ptrdiff_t(i + 1) * s.width,
                expected.begin() + ptrdiff_t(row) * s.width);
      row = s.interlaced ? NextInterlacedRow(row, s.height, pass) : row + 1;
    }
    EXPECT_TRUE(Indices(outcome, frame) == expected);
  }
}

}  // namespace
}  // namespace lorvane::lzw_test
