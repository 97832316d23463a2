#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// A stream over a file descriptor that reports short writes.
class DescriptorStream : public Stream {
 public:
  explicit DescriptorStream(int fd) : fd_(fd) {}

  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, p + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, offset, whence);
    return result < 0 ? 0 : result;
  }
  void SetSize(int64_t size) override {
    if (::ftruncate(fd_, size) != 0) throw EWriteError();
  }

 private:
  int fd_;
};

std::string ResolveTarget(const std::string& path) {
  std::error_code error;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) return resolved.string();
  }
  return path;
}

}  // namespace

void SaveFileAtomically(const std::string& path, const std::function<void(Stream&)>& write) {
  const std::string target = ResolveTarget(path);
  std::filesystem::path targetPath(target);
  std::filesystem::path folder = targetPath.parent_path();
  std::string pattern =
      (folder.empty() ? std::filesystem::path(".") : folder) / ("." + targetPath.filename().string() + ".XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(errno)));
  const std::string temporary(name.data());
  try {
    // Keep the permissions of the file being replaced; a new file gets the
    // usual ones.
    struct stat existing {};
    mode_t mode;
    if (::stat(target.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    DescriptorStream stream(fd);
    write(stream);
    if (::fsync(fd) != 0) throw EWriteError();
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw EWriteError();
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(errno)));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace lorvane
