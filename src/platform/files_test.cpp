#include "platform/files.h"
#include "platform/io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tool_runner.h"

// Failure injection for fsync in this test binary: while `failFsyncOf` names
// a kind of file (S_IFDIR, S_IFREG), fsync of such a file fails with EIO.
// Every other call goes to the system as usual.
namespace {
std::atomic<mode_t> failFsyncOf{0};
}  // namespace

extern "C" int fsync(int fd) {
  struct stat st;
  const mode_t kind = failFsyncOf.load();
  if (kind != 0 && ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == kind) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using platform::PathStatus;
using testing_util::TempDir;

// Runs `body` with the process's file size limit lowered to `limit` bytes, so
// that writes past it fail with EFBIG as on a full quota.
template <typename F>
void withFileSizeLimit(rlim_t limit, F body) {
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit low = {limit, old.rlim_max};
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
}

TEST(Files, StatusTellsMissingApart) {
  TempDir dir;
  dir.write("f", "x");
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling"));
  EXPECT_EQ(platform::statusOf(dir.file("f")), PathStatus::kExists);
  EXPECT_EQ(platform::statusOf(dir.path()), PathStatus::kExists);
  EXPECT_EQ(platform::statusOf(dir.file("nope")), PathStatus::kMissing);
  EXPECT_EQ(platform::statusOf(dir.file("dangling")), PathStatus::kMissing);
  EXPECT_EQ(platform::statusOf(""), PathStatus::kMissing);
  EXPECT_EQ(platform::statusOf(dir.file("f/x")), PathStatus::kUnknown);  // not a directory
}

TEST(Files, ReadErrorsNameTheOperationAndPath) {
  TempDir dir;
  std::string out;
  platform::FileError err;
  EXPECT_FALSE(platform::readWholeFile(dir.file("nope"), &out, &err));
  EXPECT_EQ(err.text, "open " + dir.file("nope") + ": No such file or directory");
  EXPECT_FALSE(platform::readWholeFile(dir.path(), &out, &err));
  EXPECT_EQ(err.text, "read " + dir.path() + ": Is a directory");

  std::string big(300000, 'q');
  dir.write("big", big);
  ASSERT_TRUE(platform::readWholeFile(dir.file("big"), &out, &err));
  EXPECT_EQ(out, big);
}

TEST(Files, FileBytesHoldTheWholeFile) {
  TempDir dir;
  // Empty, small, and past the size from which large pages are asked for.
  for (size_t size : {size_t{0}, size_t{5}, size_t{3} << 20}) {
    std::string content(size, 'x');
    for (size_t i = 0; i < size; i += 4093) content[i] = static_cast<char>('a' + i % 26);
    dir.write("f", content);
    platform::FileBytes bytes;
    platform::FileError err;
    ASSERT_TRUE(platform::readFileBytes(dir.file("f"), &bytes, &err)) << err.text;
    // Moved, the bytes stay where they were.
    const char* at = bytes.data();
    platform::FileBytes moved = std::move(bytes);
    EXPECT_EQ(moved.data(), at);
    EXPECT_TRUE(moved.view() == content) << size;
  }
  platform::FileBytes bytes;
  platform::FileError err;
  EXPECT_FALSE(platform::readFileBytes(dir.file("nope"), &bytes, &err));
  EXPECT_EQ(err.text, "open " + dir.file("nope") + ": No such file or directory");
  EXPECT_FALSE(platform::readFileBytes(dir.path(), &bytes, &err));
  EXPECT_EQ(err.text, "read " + dir.path() + ": Is a directory");
}

TEST(Files, ReplacementInPiecesAndAbandoned) {
  TempDir dir;
  dir.write("f", "old");
  platform::FileError err;
  {
    platform::FileReplacement file;
    ASSERT_TRUE(file.open(dir.file("f"), &err)) << err.text;
    ASSERT_TRUE(file.write("new ", &err)) << err.text;
    // Pieces past the writeback step, so that it is taken more than once.
    std::string big(9u << 20, 'z');
    ASSERT_TRUE(file.write(big, &err)) << err.text;
    ASSERT_TRUE(file.write(big, &err)) << err.text;
    EXPECT_EQ(dir.read("f"), "old");  // nothing shows before the commit
    ASSERT_TRUE(file.commit(&err)) << err.text;
  }
  EXPECT_EQ(dir.read("f").size(), 4 + (18u << 20));
  {
    platform::FileReplacement file;
    ASSERT_TRUE(file.open(dir.file("f"), &err)) << err.text;
    ASSERT_TRUE(file.write("abandoned", &err)) << err.text;
  }
  EXPECT_EQ(dir.read("f").substr(0, 5), "new z");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Files, ReplaceKeepsModeAndLinks) {
  TempDir dir;
  dir.write("target", "old content that is longer");
  ASSERT_EQ(chmod(dir.file("target").c_str(), 0640), 0);
  std::filesystem::create_symlink("target", dir.file("link"));

  platform::FileError err;
  ASSERT_TRUE(platform::systemFiles().replaceFileContents(dir.file("link"), "new", &err)) << err.text;
  EXPECT_EQ(dir.read("target"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  struct stat st;
  ASSERT_EQ(stat(dir.file("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(Files, ReplaceCreatesMissingFile) {
  TempDir dir;
  platform::FileError err;
  ASSERT_TRUE(platform::systemFiles().replaceFileContents(dir.file("new"), "abc", &err)) << err.text;
  EXPECT_EQ(dir.read("new"), "abc");
  EXPECT_FALSE(platform::systemFiles().replaceFileContents(dir.file("no/such/dir"), "x", &err));
  EXPECT_EQ(err.text, "open " + dir.file("no/such/dir") + ": No such file or directory");
}

TEST(Files, FailedWriteKeepsOldContent) {
  TempDir dir;
  dir.write("f", "keep me");
  platform::FileError err;
  bool ok = true;
  withFileSizeLimit(
      4, [&] { ok = platform::systemFiles().replaceFileContents(dir.file("f"), "this is far too long", &err); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.text, "write " + dir.file("f") + ": File too large");
  EXPECT_EQ(dir.read("f"), "keep me");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

size_t entriesIn(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

TEST(Files, NoTemporaryFileMeansNoChange) {
  // With the descriptor limit just above the lowest free descriptor, the
  // target opens and the temporary file does not (EMFILE): reported, and the
  // file is not touched (writing it in place could lose it to a second
  // fault). A target that did not exist is not left behind either.
  TempDir dir;
  dir.write("f", "old old old");
  int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = {static_cast<rlim_t>(lowest) + 1, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  platform::FileError err, errNew;
  bool ok = platform::systemFiles().replaceFileContents(dir.file("f"), "new", &err);
  bool okNew = platform::systemFiles().replaceFileContents(dir.file("g"), "new", &errNew);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.text, "open " + dir.file("f") + ": Too many open files");
  EXPECT_EQ(dir.read("f"), "old old old");
  EXPECT_FALSE(okNew);
  EXPECT_FALSE(dir.exists("g"));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// Runs `body` in a child process that cannot make files in `dir` but may
// write the files in it that it owns (as root, by becoming another user).
// Returns the child's exit status.
template <typename F>
int inDirectoryWithoutNewFiles(const std::string& dir, const std::vector<std::string>& files,
                               F body) {
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    for (const std::string& f : files) {
      if (chown(f.c_str(), nobody, nobody) != 0) return 100;
    }
  }
  if (chmod(dir.c_str(), 0555) != 0) return 101;
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(102);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(dir.c_str(), 0755);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 103;
}

TEST(Files, WritesOverInPlaceWhereTheDirectoryTakesNoNewFiles) {
  TempDir dir;
  dir.write("f", "old content, longer than the new");
  struct stat before;
  ASSERT_EQ(stat(dir.file("f").c_str(), &before), 0);
  EXPECT_EQ(inDirectoryWithoutNewFiles(dir.path(), {dir.file("f")},
                                       [&] {
                                         platform::FileError err;
                                         return platform::systemFiles().replaceFileContents(dir.file("f"), "new",
                                                                              &err);
                                       }),
            0);
  EXPECT_EQ(dir.read("f"), "new");
  struct stat after;
  ASSERT_EQ(stat(dir.file("f").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, written over
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Files, InPlaceWriteThatFailsPutsTheOldBytesBack) {
  // The new content is longer than the file size limit allows: its write
  // fails part way, after the first bytes went over the old ones.
  TempDir dir;
  const std::string old = "old content";
  dir.write("f", old);
  const std::string fresh(64, 'n');
  EXPECT_EQ(inDirectoryWithoutNewFiles(
                dir.path(), {dir.file("f")},
                [&] {
                  // A set-up that did not take fails the test: the write
                  // must be the one in place, and must hit the limit.
                  if (access(dir.path().c_str(), W_OK) == 0) return false;
                  struct rlimit low = {32, 32};
                  if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return false;
                  if (setrlimit(RLIMIT_FSIZE, &low) != 0) return false;
                  platform::FileError err;
                  return !platform::systemFiles().replaceFileContents(dir.file("f"), fresh, &err) &&
                         err.text == "write " + dir.file("f") + ": File too large";
                }),
            0);
  EXPECT_EQ(dir.read("f"), old);
}

TEST(Files, TemporaryFilesAreNamedAfterTheirTargetAndLeftoversGo) {
  TempDir dir;
  dir.write("package.json", "{}");
  // What a killed run leaves, what another file's run leaves, and a user's
  // files that only look alike.
  dir.write(".package.json.qbs-AbC123.qbs-tmp", "partial");
  dir.write(".other.json.qbs-AbC123.qbs-tmp", "partial");
  dir.write(".package.json.qbs-notmine", "keep");
  dir.write(".package.json.qbs-backup", "keep");
  dir.write(".package.json.qbs-AbC12!.qbs-tmp", "keep");
  platform::FileError err;
  platform::FileReplacement live;
  ASSERT_TRUE(live.open(dir.file("package.json"), &err)) << err.text;
  ASSERT_TRUE(live.write("{\"a\":1}", &err)) << err.text;

  platform::removeLeftovers(dir.file("package.json"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // The live one stays beside the others; the dead one is gone.
  std::vector<std::string> liveNames;
  for (const std::string& name : names) {
    if (name.size() == 32 && name.rfind(".package.json.qbs-", 0) == 0 &&
        name.substr(24) == ".qbs-tmp" && name[23] != '!') {
      liveNames.push_back(name);
    }
  }
  ASSERT_EQ(liveNames.size(), 1u);
  EXPECT_NE(liveNames[0], ".package.json.qbs-AbC123.qbs-tmp");
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {
      ".other.json.qbs-AbC123.qbs-tmp", ".package.json.qbs-notmine", ".package.json.qbs-backup",
      ".package.json.qbs-AbC12!.qbs-tmp", "package.json", liveNames[0]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  ASSERT_TRUE(live.commit(&err)) << err.text;
  EXPECT_EQ(dir.read("package.json"), "{\"a\":1}");
  EXPECT_EQ(entriesIn(dir.path()), 5u);
}

TEST(Files, EndlessInputStopsAtALimit) {
  std::string out;
  platform::FileError err;
  EXPECT_FALSE(platform::readWholeFile("/dev/zero", &out, &err));
  EXPECT_EQ(err.text, "read /dev/zero: File too large");
}

// A rename that succeeded has replaced the file, even where the directory
// could not be flushed after it; a flush that fails before the rename has
// not.
TEST(Files, FailedFlushesSayWhetherTheFileWasReplaced) {
  const struct {
    mode_t failing;
    bool replaced;
    const char* content;
  } cases[] = {{S_IFDIR, true, "new"}, {S_IFREG, false, "old"}};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("package.json", "old");
    platform::FileError err;
    failFsyncOf = c.failing;
    const bool ok = platform::systemFiles().replaceFileContents(dir.file("package.json"), "new", &err);
    failFsyncOf = 0;
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.step, platform::FileStep::kFsync);
    EXPECT_EQ(err.text, "fsync " + dir.file("package.json") + ": Input/output error");
    EXPECT_EQ(err.replaced, c.replaced) << c.failing;
    EXPECT_EQ(dir.read("package.json"), c.content);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

}  // namespace
