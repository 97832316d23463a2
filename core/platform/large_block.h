// Blocks of memory for large pixel and working arrays. A fresh block is
// mapped a page at a time as it is first touched, at a fault each; in 4 KB
// pages that can cost more than writing the pixels (on virtual machines
// above all). Blocks of 2 MB and more are asked for in 2 MB pages where the
// system offers them (Linux's transparent huge pages): their whole 2 MB
// stretches, that is, never the part of one past the block's end, so a
// block takes no more memory than it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace lorvane {

// A block of at least one byte, to be freed with std::free; zeroed or not.
// nullptr when there is no memory for it.
void* AllocateBlock(size_t bytes, bool zeroed);

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// An array of n trivial elements, left as they come.
template <typename T>
using BlockArray = std::unique_ptr<T[], FreeBlock>;

// Throws std::bad_alloc when there is no memory.
template <typename T>
BlockArray<T> NewBlockArray(size_t n) {
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  void* block = AllocateBlock(n * sizeof(T), false);
  if (!block) throw std::bad_alloc();
  return BlockArray<T>(static_cast<T*>(block));
}

}  // namespace lorvane
