// Large blocks: zeroed when asked even where the heap gives a block back
// that was written before, and every byte usable, on both sides of 2 MB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/large_block.h"
#include "platform/pixel_buffer.h"

namespace lorvane {
namespace {

TEST(LargeBlock, ZeroedWhenAskedAndWholeAtEverySize) {
  constexpr size_t kMiB = size_t(1) << 20;
  for (const size_t bytes : {size_t(0), size_t(1), 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 12345}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 2; ++round) {  // the second may reuse the first's memory
      auto* block = static_cast<unsigned char*>(AllocateBlock(bytes, true));
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(std::all_of(block, block + bytes, [](unsigned char b) { return b == 0; }));
      std::memset(block, 0xA5, std::max<size_t>(bytes, 1));
      std::free(block);
    }
  }
  BlockArray<uint32_t> words = NewBlockArray<uint32_t>(3 * kMiB);
  words[3 * kMiB - 1] = 7;
  EXPECT_EQ(words[3 * kMiB - 1], 7u);
  const PixelBuffer rows(3 * kMiB);
  EXPECT_TRUE(std::all_of(rows.data(), rows.data() + rows.size(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace lorvane
