#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane {
namespace {

// Our temporary files are ".NAME" + kTag + six letters or digits; the
// clean-up removes nothing else.
constexpr std::string_view kTag = ".lorvane-";
constexpr size_t kSuffixLength = 6;
constexpr std::string_view kSuffixLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(error)));
}

[[noreturn]] void RaiseWriteError(const std::string& path, int error) {
  throw EWriteError(Format("Cannot write file \"%s\". %s", path.c_str(), std::strerror(error)));
}

// Closes the descriptor it holds, unless handed over.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }

  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A stream over a file descriptor that remembers why a write failed, so the
// error can say more than that a write came short.
class DescriptorStream : public Stream {
 public:
  DescriptorStream(int fd, const std::string& path) : fd_(fd), path_(path) {}

  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, p + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A regular file takes at least one byte or says why not.
        Fail(n < 0 ? errno : EIO);
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd_, offset, whence);
    if (result < 0) {
      Fail(errno);
      return 0;
    }
    return result;
  }
  void SetSize(int64_t size) override {
    if (::ftruncate(fd_, size) != 0) {
      Fail(errno);
      RaiseWriteError(path_, error_);
    }
  }

  // The errno of the first failure, 0 while none.
  int Error() const { return error_; }

 private:
  void Fail(int error) {
    if (error_ == 0) error_ = error;
  }

  int fd_;
  const std::string& path_;
  int error_ = 0;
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

// ".NAME.lorvane-", with NAME shortened where the whole name would be longer
// than a file name may be.
std::string TemporaryPrefix(const std::string& leaf) {
  const size_t room = NAME_MAX - 1 - kTag.size() - kSuffixLength;
  std::string prefix = ".";
  prefix.append(leaf, 0, room);
  prefix.append(kTag);
  return prefix;
}

std::string TemporaryName(const std::string& prefix) {
  // Fresh randomness each time: a forked process must not repeat its parent's names.
  std::random_device random;
  std::string name = prefix;
  for (size_t i = 0; i < kSuffixLength; ++i) name += kSuffixLetters[random() % kSuffixLetters.size()];
  return name;
}

bool IsTemporaryOf(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (kSuffixLetters.find(c) == std::string_view::npos) return false;
  return true;
}

bool SameFile(int fd, int folder, const char* name) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the temporary files of a target that killed saves left behind. A
// live save holds its file locked from creation to rename, so what can be
// locked here is nobody's any more.
void RemoveStaleTemporaries(int folder, const std::string& prefix) {
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    struct stat named {};
    if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    // Open for writing where possible: over NFS only such a descriptor takes
    // an exclusive lock.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor candidate(::openat(folder, entry->d_name, O_WRONLY | flags));
    if (candidate.Get() < 0 && errno == EACCES)
      candidate = Descriptor(::openat(folder, entry->d_name, O_RDONLY | flags));
    if (candidate.Get() < 0 || ::flock(candidate.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (SameFile(candidate.Get(), folder, entry->d_name)) ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

// The file being written, and its name in the folder once it has one.
struct Temporary {
  Descriptor file;
  std::string name;
};

// An unnamed file where the file system makes them and it can be linked in
// through /proc; else a named one, locked at once.
void CreateTemporary(Temporary& temporary, int folder, const std::string& prefix, mode_t mode,
                     const std::string& path) {
  if (::access("/proc/self/fd", X_OK) == 0) {
    temporary.file = Descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (temporary.file.Get() >= 0) {
      // Locked for the moment between its link and the rename.
      ::flock(temporary.file.Get(), LOCK_EX);
      return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) RaiseCreateError(path, errno);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(prefix);
    Descriptor file(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.Get() < 0) {
      if (errno == EEXIST) continue;
      RaiseCreateError(path, errno);
    }
    // Another save's clean-up may have removed the file in the moment before
    // the lock; it holds the lock until it has, so the check after is sure.
    ::flock(file.Get(), LOCK_EX);
    if (!SameFile(file.Get(), folder, name.c_str())) continue;
    temporary.file = Descriptor(file.Release());
    temporary.name = name;
    return;
  }
  RaiseCreateError(path, EEXIST);
}

// Gives the unnamed file a name beside the target: rename needs one, and
// linkat cannot replace the target itself.
void LinkTemporary(Temporary& temporary, int fd, int folder, const std::string& prefix, const std::string& path) {
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(prefix);
    if (::linkat(AT_FDCWD, source.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary.name = name;
      return;
    }
    if (errno != EEXIST) RaiseCreateError(path, errno);
  }
  RaiseCreateError(path, EEXIST);
}

// The replaced file's owner (for root), group (where the user may) and
// permission bits. The owner goes first, as a change of owner clears the
// set-id bits. A file system without owners, or a group the user is not in,
// leaves the new file its own.
void KeepOwnerAndMode(int fd, const struct stat& existing) {
  const bool owned = ::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
  if (!owned && ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // EPERM and the like: the new file keeps its own group.
  }
  ::fchmod(fd, existing.st_mode & 07777);
}

}  // namespace

void SaveFileAtomically(const std::string& path, const std::function<void(Stream&)>& write) {
  const std::filesystem::path target(ResolveTarget(path));
  const std::string leaf = target.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") RaiseCreateError(path, EISDIR);
  const std::string folderName = target.has_parent_path() ? target.parent_path().string() : ".";
  // Read access only for the clean-up and the final fsync; a folder the user
  // may only write to still takes the file.
  Descriptor folder(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) folder = Descriptor(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) RaiseCreateError(path, errno);

  struct stat existing {};
  const bool replacing = ::fstatat(folder.Get(), leaf.c_str(), &existing, 0) == 0;
  // Renaming over a file needs only the folder's permission; the file's own
  // say is asked here.
  if (replacing && ::faccessat(folder.Get(), leaf.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    throw EFCreateError(Format("Cannot write file \"%s\". %s", path.c_str(), std::strerror(errno)));

  const std::string prefix = TemporaryPrefix(leaf);
  RemoveStaleTemporaries(folder.Get(), prefix);
  Temporary temporary;
  // Nobody else may read the data before the replaced file's owner and mode
  // are set; a new file gets the usual permissions from the umask.
  CreateTemporary(temporary, folder.Get(), prefix, replacing ? 0600 : 0666, path);
  try {
    if (replacing) KeepOwnerAndMode(temporary.file.Get(), existing);
    DescriptorStream stream(temporary.file.Get(), path);
    try {
      write(stream);
    } catch (const EWriteError&) {
      if (stream.Error() != 0) RaiseWriteError(path, stream.Error());
      throw;
    }
    if (stream.Error() != 0) RaiseWriteError(path, stream.Error());
    if (::fsync(temporary.file.Get()) != 0) RaiseWriteError(path, errno);
    // Closed through a second descriptor, which keeps the lock until the
    // rename: a file system may report a failed write only at close.
    Descriptor held(::fcntl(temporary.file.Get(), F_DUPFD_CLOEXEC, 0));
    if (held.Get() < 0) RaiseWriteError(path, errno);
    if (::close(temporary.file.Release()) != 0) RaiseWriteError(path, errno);
    if (temporary.name.empty()) LinkTemporary(temporary, held.Get(), folder.Get(), prefix, path);
    if (::renameat(folder.Get(), temporary.name.c_str(), folder.Get(), leaf.c_str()) != 0)
      RaiseCreateError(path, errno);
    temporary.name.clear();
    // Makes the new name last too; a folder opened for search only cannot be
    // flushed, and the data are on disk either way.
    ::fsync(folder.Get());
  } catch (...) {
    if (!temporary.name.empty()) ::unlinkat(folder.Get(), temporary.name.c_str(), 0);
    throw;
  }
}

}  // namespace lorvane
