// Byte streams: the abstract stream with strict reads and writes, a growable
// memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// Bytes in memory. Streams made from one another share their bytes until
// one of them changes them (copy on write), so a part of a large stream, a
// frame's raster inside the file it came from, say, costs no copy.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  // Copies share the bytes until either side writes.
  MemoryStream(const MemoryStream&) = default;
  MemoryStream& operator=(const MemoryStream&) = default;
  MemoryStream(MemoryStream&& other) noexcept;
  MemoryStream& operator=(MemoryStream&& other) noexcept;
  // The length bytes of source from offset (clipped to what source holds),
  // shared with it; positioned at 0.
  MemoryStream(const MemoryStream& source, size_t offset, size_t length);

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(size_); }

  // The stream's bytes, valid until the next write or resize. The writable
  // form first makes the bytes this stream's own, which copies them when
  // they are shared: readers use the const form.
  uint8_t* Memory();
  const uint8_t* Memory() const { return block_ ? block_->data + offset_ : nullptr; }
  size_t Length() const { return size_; }
  size_t Pos() const { return position_; }
  // Room for capacity bytes without moving them again.
  void Reserve(size_t capacity);

  // Empties the stream and rewinds it.
  void Clear();
  // Hands over the stream's bytes; the stream is left empty and rewound.
  std::vector<uint8_t> TakeBytes();
  // Takes bytes as the stream's contents, positioned at 0.
  void Adopt(const std::vector<uint8_t>& bytes);
  void LoadFromStream(Stream& source);
  void LoadFromFile(const std::string& path);
  void SaveToStream(Stream& target);
  void SaveToFile(const std::string& path);

 private:
  // Bytes from malloc, grown with realloc, which moves large blocks by
  // remapping pages instead of copying them; freed with the last stream
  // that shares them.
  struct Block {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
  };

  // Makes the bytes this stream's own, with room for at least capacity.
  uint8_t* Own(size_t capacity);

  std::shared_ptr<Block> block_;
  size_t offset_ = 0;  // where this stream's bytes start in block_
  size_t size_ = 0;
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
