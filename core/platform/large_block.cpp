#include "platform/large_block.h"

#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace lorvane {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* AllocateBlock(size_t bytes, bool zeroed) {
  if (bytes == 0) bytes = 1;
#ifdef __linux__
  if (bytes >= kHugePage && bytes <= SIZE_MAX - kHugePage) {
    const size_t whole = bytes / kHugePage * kHugePage;
    if (void* block = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage)) {
      // Only a hint: where it is not taken the block has small pages.
      madvise(block, whole, MADV_HUGEPAGE);
      // A block handed back to the heap and given out again is not zero.
      if (zeroed) std::memset(block, 0, bytes);
      return block;
    }
  }
#endif
  return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

}  // namespace lorvane
