// Memory streams: growth, and bytes shared between streams until one of them
// writes.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/stream.h"

namespace lorvane {
namespace {

std::vector<uint8_t> Contents(const MemoryStream& stream) {
  const uint8_t* data = stream.Memory();
  return std::vector<uint8_t>(data, data + stream.Length());
}

MemoryStream StreamOf(std::vector<uint8_t> bytes) {
  MemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  return stream;
}

TEST(MemoryStream, GrowsKeepsBytesAndZeroFillsGaps) {
  MemoryStream stream;
  std::vector<uint8_t> expected;
  for (int i = 0; i < 5000; ++i) {
    const uint8_t b = static_cast<uint8_t>(i * 7);
    stream.WriteBuffer(&b, 1);
    expected.push_back(b);
  }
  EXPECT_EQ(Contents(stream), expected);
  // A write past the end and a larger size leave zeros.
  stream.SetPosition(5010);
  const uint8_t one = 1;
  stream.WriteBuffer(&one, 1);
  stream.SetSize(5020);
  expected.resize(5020, 0);
  expected[5010] = 1;
  EXPECT_EQ(Contents(stream), expected);
  stream.SetSize(3);
  EXPECT_EQ(Contents(stream), (std::vector<uint8_t>{0, 7, 14}));
  EXPECT_EQ(stream.Position(), 3);
}

TEST(MemoryStream, PartsAndCopiesShareBytesUntilEitherSideWrites) {
  MemoryStream source = StreamOf({10, 11, 12, 13, 14, 15});
  MemoryStream part(source, 2, 3);
  MemoryStream copy = source;
  // Shared: the same memory, no copy made.
  EXPECT_EQ(std::as_const(part).Memory(), std::as_const(source).Memory() + 2);
  EXPECT_EQ(std::as_const(copy).Memory(), std::as_const(source).Memory());
  EXPECT_EQ(Contents(part), (std::vector<uint8_t>{12, 13, 14}));
  uint8_t read[8];
  EXPECT_EQ(part.Read(read, 8), 3u);

  // Writing through any of them leaves the others as they were.
  const uint8_t x = 99;
  source.SetPosition(3);
  source.WriteBuffer(&x, 1);
  EXPECT_EQ(Contents(source), (std::vector<uint8_t>{10, 11, 12, 99, 14, 15}));
  EXPECT_EQ(Contents(part), (std::vector<uint8_t>{12, 13, 14}));
  EXPECT_EQ(Contents(copy), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15}));
  part.Memory()[0] = 50;
  part.SetSize(5);
  EXPECT_EQ(Contents(part), (std::vector<uint8_t>{50, 13, 14, 0, 0}));
  EXPECT_EQ(Contents(copy), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15}));
  copy.Clear();
  EXPECT_EQ(copy.Length(), 0u);
  EXPECT_EQ(Contents(source), (std::vector<uint8_t>{10, 11, 12, 99, 14, 15}));

  // Parts are clipped to what the source holds; a moved-from stream is empty.
  EXPECT_EQ(Contents(MemoryStream(source, 4, 10)), (std::vector<uint8_t>{14, 15}));
  EXPECT_EQ(MemoryStream(source, 9, 2).Length(), 0u);
  MemoryStream moved = std::move(source);
  EXPECT_EQ(source.Length(), 0u);
  EXPECT_EQ(moved.Length(), 6u);
  EXPECT_EQ(moved.TakeBytes(), (std::vector<uint8_t>{10, 11, 12, 99, 14, 15}));
  EXPECT_EQ(moved.Length(), 0u);
}

}  // namespace
}  // namespace lorvane
