/*
 * Implements the strict read, write and copy helpers on top of the virtual Read, Write and Seek,
 * plus a copy-on-write memory stream and a stdio file stream. A MemoryStream is a window (offset_,
 * size_) into a shared Block: readers go through the const Memory, which never copies, while every
 * path that changes bytes calls Own first. Own grows the block in place only when this stream is
 * its sole owner starting at offset 0, and otherwise copies the window into a fresh block. The
 * position may lie past the end; a write there fills the gap with zeros.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/exceptions.h"

namespace lorvane {

int64_t Stream::Size() {
  // The size is found by seeking to the end, and the position is then restored.
  int64_t position = Seek(0, SeekOrigin::Current);
  int64_t size = Seek(0, SeekOrigin::End);
  Seek(position, SeekOrigin::Begin);
  return size;
}

void Stream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void Stream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

int64_t Stream::CopyFrom(Stream& source, int64_t count) {
  // A count of 0 means the whole source from its start, not from its current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t copied = 0;
  // The buffer holds at most 64 KiB: a count of 100000 copies 65536 bytes and then 34464.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  while (copied < count) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count - copied, buffer.size()));
    // A short read throws EReadError, so copied always reaches count.
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += static_cast<int64_t>(n);
  }
  return copied;
}

MemoryStream::Block::~Block() { std::free(data); }

MemoryStream::MemoryStream(const MemoryStream& source, size_t offset, size_t length)
    : block_(source.block_) {
  // Offset and length are clipped to the source: with source size 10, offset 12 becomes 10 and the
  // size becomes 0.
  offset = std::min(offset, source.size_);
  offset_ = source.offset_ + offset;
  size_ = std::min(length, source.size_ - offset);
  // An empty view drops its share of the block, so it keeps no memory alive.
  if (size_ == 0) block_.reset(), offset_ = 0;
}

MemoryStream::MemoryStream(MemoryStream&& other) noexcept
    : block_(std::move(other.block_)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

uint8_t* MemoryStream::Own(size_t capacity) {
  capacity = std::max(capacity, size_);
  // A block shared with another stream, or seen from a nonzero offset, is never resized in place.
  if (block_ && offset_ == 0 && block_.use_count() == 1) {
    if (capacity > block_->capacity) {
      void* grown = std::realloc(block_->data, capacity);
      if (!grown) throw std::bad_alloc();
      block_->data = static_cast<uint8_t*>(grown);
      block_->capacity = capacity;
    }
    return block_->data;
  }
  // Reached only when there is no block and nothing to copy.
  if (capacity == 0) return nullptr;
  auto fresh = std::make_shared<Block>();
  fresh->data = static_cast<uint8_t*>(std::malloc(capacity));
  if (!fresh->data) throw std::bad_alloc();
  fresh->capacity = capacity;
  // Only this stream's window is copied, so a view of a large block keeps only its own bytes.
  if (size_) std::memcpy(fresh->data, block_->data + offset_, size_);
  block_ = std::move(fresh);
  offset_ = 0;
  return block_->data;
}

uint8_t* MemoryStream::Memory() { return size_ ? Own(size_) : nullptr; }

void MemoryStream::Reserve(size_t capacity) {
  if (capacity > size_) Own(capacity);
}

size_t MemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= size_) return 0;
  size_t n = std::min(count, size_ - position_);
  // The const Memory reads shared bytes without copying them.
  std::memcpy(buffer, std::as_const(*this).Memory() + position_, n);
  position_ += n;
  return n;
}

size_t MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  const size_t end = position_ + count;
  // A capacity of 0 for a shared or offset block makes Own copy even when the write would fit.
  const size_t capacity = block_ && offset_ == 0 && block_.use_count() == 1 ? block_->capacity : 0;
  // Capacity at least doubles: with 100 bytes of room, a write ending at 150 grows the block to
  // 200.
  uint8_t* data = Own(end > capacity ? std::max(end, capacity * 2) : capacity);
  // A write past the end leaves zeros in the gap.
  if (position_ > size_) std::memset(data + size_, 0, position_ - size_);
  std::memcpy(data + position_, buffer, count);
  size_ = std::max(size_, end);
  position_ = end;
  return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<int64_t>(position_);
  if (origin == SeekOrigin::End) base = static_cast<int64_t>(size_);
  int64_t target = base + offset;
  // A seek before the start clamps to 0; one past the end is allowed.
  position_ = target < 0 ? 0 : static_cast<size_t>(target);
  return static_cast<int64_t>(position_);
}

void MemoryStream::SetSize(int64_t size) {
  const size_t n = size < 0 ? 0 : static_cast<size_t>(size);
  // Growing writes zeros into the new tail, after Own has made the bytes this stream's own.
  if (n > size_) {
    uint8_t* data = Own(n);
    std::memset(data + size_, 0, n - size_);
  }
  // Shrinking only narrows the view; shared bytes stay as they are.
  size_ = n;
  if (position_ > size_) position_ = size_;
}

void MemoryStream::Clear() {
  // A sole owner keeps its block for reuse; a shared block is let go so the other streams keep
  // their bytes.
  if (block_.use_count() != 1) block_.reset();
  offset_ = 0;
  size_ = 0;
  position_ = 0;
}

std::vector<uint8_t> MemoryStream::TakeBytes() {
  const uint8_t* data = std::as_const(*this).Memory();
  std::vector<uint8_t> bytes(data, data + size_);
  // The block is dropped even when this stream owns it alone, so its memory is freed instead of
  // kept for reuse.
  block_.reset();
  Clear();
  return bytes;
}

void MemoryStream::Adopt(const std::vector<uint8_t>& bytes) {
  Clear();
  // The bytes are copied in through Write, so a later change to the vector does not affect the
  // stream.
  WriteBuffer(bytes.data(), bytes.size());
  position_ = 0;
}

void MemoryStream::LoadFromStream(Stream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  Clear();
  // Own reserves size bytes, and size_ is set only after ReadBuffer succeeds.
  if (size > 0) {
    uint8_t* data = Own(static_cast<size_t>(size));
    source.ReadBuffer(data, static_cast<size_t>(size));
    size_ = static_cast<size_t>(size);
  }
  position_ = 0;
}

void MemoryStream::LoadFromFile(const std::string& path) {
  FileStream file(path, FileMode::OpenRead);
  LoadFromStream(file);
}

void MemoryStream::SaveToStream(Stream& target) { target.WriteBuffer(std::as_const(*this).Memory(), size_); }

void MemoryStream::SaveToFile(const std::string& path) {
  SaveFileAtomically(path, [this](Stream& file) { SaveToStream(file); });
}

FileStream::FileStream(const std::string& path, FileMode mode) {
  // Create opens with "wb", which empties an existing file.
  file_ = std::fopen(path.c_str(), mode == FileMode::OpenRead ? "rb" : "wb");
  if (!file_) {
    const char* verb = mode == FileMode::OpenRead ? "open" : "create";
    throw EFOpenError(Format("Cannot %s file \"%s\". %s", verb, path.c_str(), std::strerror(errno)));
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

size_t FileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

size_t FileStream::Write(const void* buffer, size_t count) {
  size_t n = std::fwrite(buffer, 1, count, file_);
  // Each write is flushed so failures show up here; a failed flush returns 0, which makes
  // WriteBuffer raise EWriteError.
  if (n == count && std::fflush(file_) != 0) return 0;
  return n;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, offset, whence) != 0) return ftello(file_);
  return ftello(file_);
}

void FileStream::SetSize(int64_t size) {
  // Buffered bytes are flushed before truncating, so they are not written after it.
  std::fflush(file_);
  if (ftruncate(fileno(file_), size) != 0) throw EWriteError();
}

}  // namespace lorvane
