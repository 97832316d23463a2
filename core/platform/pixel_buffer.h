// PixelBuffer: the bytes of a bitmap's rows. Like a byte vector, but its
// memory comes from AllocateBlock (large buffers in large pages, small
// zeroed ones from calloc at no extra pass over fresh memory), a buffer
// that is filled at once is not zeroed first, and it can take over a block
// that some other code filled, such as a decoder's working memory, without
// copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/large_block.h"

namespace lorvane {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // size bytes, all zero.
  explicit PixelBuffer(size_t size) { Allocate(size, true); }
  PixelBuffer(size_t size, uint8_t value) {
    Allocate(size, value == 0);
    if (value != 0 && size) std::memset(data_, value, size);
  }
  PixelBuffer(const PixelBuffer& other) {
    Allocate(other.size_, false);
    if (size_) std::memcpy(data_, other.data_, size_);
  }
  PixelBuffer(PixelBuffer&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  // Takes over block, a malloc'd block holding the size bytes at block +
  // offset; it is freed with the buffer.
  static PixelBuffer Adopt(void* block, size_t offset, size_t size) {
    PixelBuffer buffer;
    buffer.block_ = block;
    buffer.data_ = size ? static_cast<uint8_t*>(block) + offset : nullptr;
    buffer.size_ = size;
    return buffer;
  }
  PixelBuffer& operator=(const PixelBuffer& other) {
    if (this != &other) *this = PixelBuffer(other);
    return *this;
  }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
      std::free(block_);
      block_ = std::exchange(other.block_, nullptr);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~PixelBuffer() { std::free(block_); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { *this = PixelBuffer(); }
  // Replaces the content by size bytes of value.
  void assign(size_t size, uint8_t value) { *this = PixelBuffer(size, value); }

 private:
  void Allocate(size_t size, bool zeroed) {
    if (size == 0) return;
    block_ = AllocateBlock(size, zeroed);
    if (!block_) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(block_);
    size_ = size;
  }

  void* block_ = nullptr;  // what is freed; data_ lies within it
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lorvane
