#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/exceptions.h"

namespace lorvane {

int64_t Stream::Size() {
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
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t copied = 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
  while (copied < count) {
    size_t n = static_cast<size_t>(std::min<int64_t>(count - copied, buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += static_cast<int64_t>(n);
  }
  return copied;
}

size_t MemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

size_t MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  size_t end = position_ + count;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
  if (position_ == data_.size()) {
    // Appending: copy without zero-filling first.
    data_.insert(data_.end(), bytes, bytes + count);
  } else {
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, bytes, count);
  }
  position_ = end;
  return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<int64_t>(position_);
  if (origin == SeekOrigin::End) base = static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  position_ = target < 0 ? 0 : static_cast<size_t>(target);
  return static_cast<int64_t>(position_);
}

void MemoryStream::SetSize(int64_t size) {
  data_.resize(size < 0 ? 0 : static_cast<size_t>(size));
  if (position_ > data_.size()) position_ = data_.size();
}

void MemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

std::vector<uint8_t> MemoryStream::TakeBytes() {
  std::vector<uint8_t> bytes = std::move(data_);
  Clear();
  return bytes;
}

void MemoryStream::Adopt(std::vector<uint8_t> bytes) {
  data_ = std::move(bytes);
  position_ = 0;
}

void MemoryStream::LoadFromStream(Stream& source) {
  source.SetPosition(0);
  int64_t size = source.Size();
  data_.assign(static_cast<size_t>(size), 0);
  position_ = 0;
  if (size > 0) source.ReadBuffer(data_.data(), data_.size());
}

void MemoryStream::LoadFromFile(const std::string& path) {
  FileStream file(path, FileMode::OpenRead);
  LoadFromStream(file);
}

void MemoryStream::SaveToStream(Stream& target) { target.WriteBuffer(data_.data(), data_.size()); }

void MemoryStream::SaveToFile(const std::string& path) {
  SaveFileAtomically(path, [this](Stream& file) { SaveToStream(file); });
}

FileStream::FileStream(const std::string& path, FileMode mode) {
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
  if (n == count && std::fflush(file_) != 0) return 0;
  return n;
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, offset, whence) != 0) return ftello(file_);
  return ftello(file_);
}

void FileStream::SetSize(int64_t size) {
  std::fflush(file_);
  if (ftruncate(fileno(file_), size) != 0) throw EWriteError();
}

}  // namespace lorvane
