// Saving to files: the file is replaced only by a complete write, keeps who
// may use it, is refused when the user may not write it, nothing is left
// beside it, and a failure names the file and the cause.
//
// Some cases need another user than root: run as root, they fork a child
// that becomes the user nobody and reports back through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/gif_image.h"
#include "platform/atomic_file.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/stream.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;
using test::LoadGif;
using Names = std::vector<std::string>;

// A fresh folder under the system's temporary folder, removed at the end.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "lorvane-save-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  Names List() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct stat Stat(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("stat " + path.string());
  return st;
}

// Saves text to path the way the editor saves a document.
void SaveText(const fs::path& path, const std::string& text) {
  MemoryStream data;
  data.WriteBuffer(text.data(), text.size());
  data.SaveToFile(path.string());
}

// "saved", or the class and message of what the save raised.
std::string Attempt(const std::function<void()>& save) {
  try {
    save();
    return "saved";
  } catch (const EWriteError& e) {
    return std::string("EWriteError: ") + e.what();
  } catch (const EFCreateError& e) {
    return std::string("EFCreateError: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

// The exit status of a child that could not become the user it needed.
constexpr int kCannotBecomeUser = 77;

struct ChildResult {
  int status = 0;  // as from waitpid
  std::string report;

  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int Signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Runs body in a child process; what it returns comes back as the report.
ChildResult InChild(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(ends[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "body raised";
    }
    for (size_t done = 0; done < report.size();) {
      ssize_t n = ::write(ends[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  ChildResult result;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    result.report.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  ::waitpid(pid, &result.status, 0);
  return result;
}

struct User {
  uid_t uid;
  gid_t gid;
};

bool FindNobody(User& user) {
  const passwd* entry = ::getpwnam("nobody");
  if (!entry) return false;
  user = {entry->pw_uid, entry->pw_gid};
  return true;
}

// In a child: gives up root for good to become user, member of groups (the
// first its own), or exits with kCannotBecomeUser.
void Become(const User& user, const std::vector<gid_t>& groups, const fs::path& folder) {
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(groups[0]) != 0 || ::setuid(user.uid) != 0 ||
      ::access(folder.c_str(), W_OK | X_OK) != 0)
    ::_exit(kCannotBecomeUser);
}

bool MakesUnnamedFiles(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(SaveToFile, RefusesAFileTheUserMayNotWrite) {
  Folder folder;
  const fs::path target = folder / "anim.gif";
  WriteFile(target, "old content");
  ::chmod(target.c_str(), 0444);
  const struct stat before = Stat(target);
  auto save = [&] { SaveText(target, "new content"); };

  std::string outcome;
  if (::geteuid() == 0) {
    // Root may write any file, so the refusal is seen by nobody.
    User nobody{};
    if (!FindNobody(nobody)) GTEST_SKIP() << "no user nobody to save as";
    ::chmod(folder.Path().c_str(), 0777);
    ChildResult child = InChild([&] {
      Become(nobody, {nobody.gid}, folder.Path());
      return Attempt(save);
    });
    if (child.ExitCode() == kCannotBecomeUser) GTEST_SKIP() << "nobody cannot write in " << folder.Path();
    outcome = child.report;
  } else {
    outcome = Attempt(save);
  }
  EXPECT_EQ(outcome, "EFCreateError: Cannot write file \"" + target.string() + "\". " + std::strerror(EACCES));
  EXPECT_EQ(Stat(target).st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(folder.List(), Names{"anim.gif"});

  if (::geteuid() == 0) {
    EXPECT_EQ(Attempt(save), "saved");
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_EQ(Stat(target).st_mode & 07777, 0444u);
  }
}

TEST(SaveToFile, KeepsTheOwnerGroupAndModeOfTheReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and groups";
  User nobody{};
  if (!FindNobody(nobody)) GTEST_SKIP() << "no user nobody to save as";
  const gid_t other = nobody.gid == 4321 ? 4322 : 4321;  // any group but nobody's own

  struct Case {
    const char* who;
    bool asNobody;
    std::vector<gid_t> groups;  // nobody's; the first its own
    uid_t owner;
    gid_t group;
    mode_t mode;
    uid_t keptOwner;
    gid_t keptGroup;
  };
  const Case cases[] = {
      // Set-id bits too: a change of owner after the mode would clear them.
      {"root", false, {}, nobody.uid, other, 06755, nobody.uid, other},
      {"nobody, also in the file's group", true, {nobody.gid, other}, 0, other, 02664, nobody.uid, other},
      {"nobody, not in the file's group", true, {nobody.gid}, 0, other, 0666, nobody.uid, nobody.gid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    Folder folder;
    ::chmod(folder.Path().c_str(), 0777);
    const fs::path target = folder / "anim.gif";
    WriteFile(target, "old content");
    ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    auto save = [&] { SaveText(target, "new content"); };

    std::string outcome;
    if (c.asNobody) {
      ChildResult child = InChild([&] {
        Become(nobody, c.groups, folder.Path());
        return Attempt(save);
      });
      if (child.ExitCode() == kCannotBecomeUser) GTEST_SKIP() << "nobody cannot write in " << folder.Path();
      outcome = child.report;
    } else {
      outcome = Attempt(save);
    }
    EXPECT_EQ(outcome, "saved");
    EXPECT_EQ(ReadFile(target), "new content");
    const struct stat st = Stat(target);
    EXPECT_EQ(st.st_uid, c.keptOwner);
    EXPECT_EQ(st.st_gid, c.keptGroup);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST(SaveToFile, LeavesNothingBesideTheFile) {
  Folder folder;
  const fs::path target = folder / "anim.gif";
  WriteFile(target, "old content");
  const Names onlyTarget{"anim.gif"};

  // A writer that fails after part of the data: its own error, unchanged.
  EXPECT_THROW(SaveFileAtomically(target.string(),
                                  [](Stream& file) {
                                    file.WriteBuffer("partial", 7);
                                    throw EWriteError();
                                  }),
               EWriteError);
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(folder.List(), onlyTarget);

  // A save killed midway, as by kill -9 or a power loss.
  ChildResult killed = InChild([&] {
    SaveFileAtomically(target.string(), [](Stream& file) {
      const std::string part(4096, 'x');
      file.WriteBuffer(part.data(), part.size());
      ::raise(SIGKILL);
    });
    return std::string("not killed");
  });
  EXPECT_EQ(killed.Signal(), SIGKILL);
  EXPECT_EQ(ReadFile(target), "old content");
  // Where the file system cannot make unnamed files, the next save clears up.
  if (MakesUnnamedFiles(folder.Path())) {
    EXPECT_EQ(folder.List(), onlyTarget);
  }

  SaveText(target, "new content");
  EXPECT_EQ(ReadFile(target), "new content");
  EXPECT_EQ(folder.List(), onlyTarget);
}

TEST(SaveToFile, RemovesOnlyTheStaleTemporaryFilesOfTheSameFile) {
  Folder folder;
  const fs::path target = folder / "anim.gif";
  WriteFile(target, "old content");
  struct Entry {
    const char* name;
    bool locked;  // as by a save still writing it
    bool kept;
  };
  const Entry entries[] = {
      {".anim.gif.lorvane-Ab12Cd", false, false},  // left by a killed save
      {".anim.gif.lorvane-Xy34Zw", true, true},    // a live save's
      {".other.gif.lorvane-Ab12Cd", false, true},  // another file's
      {".anim.gif.lorvane-Ab12", false, true},     // not a name we make
      {".anim.gif.Ab12Cd", false, true},
      {"anim.gif.lorvane-Ab12Cd", false, true},
  };
  std::vector<int> locks;
  for (const Entry& e : entries) {
    WriteFile(folder / e.name, "partial");
    if (!e.locked) continue;
    int fd = ::open((folder / e.name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    locks.push_back(fd);
  }

  SaveText(target, "new content");
  EXPECT_EQ(ReadFile(target), "new content");
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(folder / e.name), e.kept) << e.name;
  for (int fd : locks) ::close(fd);
}

TEST(SaveToFile, AFailedWriteNamesTheFileAndTheCause) {
  Folder folder;
  const fs::path target = folder / "anim.gif";
  WriteFile(target, "old content");
  // A file size limit makes a write fail part of the way in with EFBIG, as a
  // full disk does with ENOSPC.
  ChildResult child = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit set");
    return Attempt([&] { SaveText(target, std::string(64, 'x')); });
  });
  EXPECT_EQ(child.report, "EWriteError: Cannot write file \"" + target.string() + "\". " + std::strerror(EFBIG));
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(folder.List(), Names{"anim.gif"});
}

// A picture whose saving fails half-way, after writing some bytes.
class FailingPicture : public Bitmap {
 public:
  void SaveToStream(Stream& stream) override {
    stream.WriteBuffer("partial", 7);
    throw EWriteError();
  }
};

TEST(SaveToFile, ReplacesOnlyAfterACompleteWriteAndKeepsPermissions) {
  fs::path dir = fs::temp_directory_path() / ("lorvane-save-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path target = dir / "anim.gif";
  {
    std::ofstream(target) << "old content";
  }
  ::chmod(target.c_str(), 0640);

  FailingPicture failing;
  failing.NewDib(2, 2, 24);
  EXPECT_THROW(failing.SaveToFile(target.string()), EWriteError);
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "old content");

  GIFImage image;
  LoadGif(image, test::SingleFrameGif("89a"));
  image.SaveToFile(target.string());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  GIFImage reread;
  reread.LoadFromFile(target.string());
  EXPECT_EQ(reread.Count(), 1);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // Saving through a symbolic link replaces the file and keeps the link.
  fs::create_symlink("anim.gif", dir / "link.gif");
  SaveText(dir / "link.gif", "through the link");
  EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
  EXPECT_EQ(ReadFile(target), "through the link");

  // A folder that does not exist: the system's message, nothing written.
  try {
    image.SaveToFile((dir / "missing" / "x.gif").string());
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lorvane
