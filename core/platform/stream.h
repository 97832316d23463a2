// Byte streams: the abstract stream with strict reads and writes, a growable
// memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lorvane {

enum class SeekOrigin { Begin, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to count bytes; returns how many were read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
  virtual int64_t Size();

  // Strict forms: a short read raises EReadError "Stream read error", a short
  // write EWriteError "Stream write error".
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);

  // Copies count bytes from source's position (all of source when count is
  // 0, from its start) and returns the number copied.
  int64_t CopyFrom(Stream& source, int64_t count);
};

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  // The stream's bytes; valid until the next write or resize.
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  size_t Length() const { return data_.size(); }
  size_t Pos() const { return position_; }

  // Empties the stream and rewinds it.
  void Clear();
  // Hands over the stream's bytes without copying them; the stream is left
  // empty and rewound.
  std::vector<uint8_t> TakeBytes();
  // Takes over bytes as the stream's contents without copying them,
  // positioned at 0.
  void Adopt(std::vector<uint8_t> bytes);
  void LoadFromStream(Stream& source);
  void LoadFromFile(const std::string& path);
  void SaveToStream(Stream& target);
  void SaveToFile(const std::string& path);

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

enum class FileMode { OpenRead, Create };

class FileStream : public Stream {
 public:
  // Raises EFOpenError with the system's message when the file cannot be
  // opened or created.
  FileStream(const std::string& path, FileMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace lorvane
