// PixelBuffer: the bytes of a bitmap's rows. Like a byte vector, but a new
// buffer comes zeroed from calloc, so a large one costs no extra pass over
// memory before the pixels are written (fresh pages are zero already).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lorvane {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // size bytes, all zero.
  explicit PixelBuffer(size_t size) { Allocate(size); }
  PixelBuffer(size_t size, uint8_t value) {
    Allocate(size);
    if (value != 0 && size) std::memset(data_, value, size);
  }
  PixelBuffer(const PixelBuffer& other) {
    Allocate(other.size_);
    if (size_) std::memcpy(data_, other.data_, size_);
  }
  PixelBuffer(PixelBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PixelBuffer& operator=(const PixelBuffer& other) {
    if (this != &other) *this = PixelBuffer(other);
    return *this;
  }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~PixelBuffer() { std::free(data_); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { *this = PixelBuffer(); }
  // Replaces the content by size bytes of value.
  void assign(size_t size, uint8_t value) { *this = PixelBuffer(size, value); }

 private:
  void Allocate(size_t size) {
    if (size == 0) return;
    data_ = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!data_) throw std::bad_alloc();
    size_ = size;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lorvane
