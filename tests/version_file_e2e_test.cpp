// The version file through the built tool, where the file system fails:
// files that cannot be made, read or written, and a write that runs out of
// room. None of them may lose the old content.
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tool_runner.h"

namespace {

using testing_util::RunResult;
using testing_util::runTool;
using testing_util::TempDir;

const char kV123[] = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";

struct Restrictions {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // a write past it fails with EFBIG
  bool unprivileged = false;             // run as nobody when we are root
};

// Like runTool, with the child restricted before it starts. Standard output
// goes through a pipe, which the file size limit does not touch.
RunResult runRestricted(const TempDir& dir, const std::vector<std::string>& args, Restrictions r) {
  std::vector<std::string> argvStore = {"quillbrookstamp"};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  RunResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::close(fds[0]);
    if (::dup2(fds[1], 1) < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(120);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {r.fileSizeLimit, r.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    if (r.unprivileged && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(122);
      }
    }
    ::execv(QBS_TOOL_PATH, argv.data());
    ::_exit(123);
  }
  ::close(fds[1]);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      result.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

TEST(VersionFileE2E, FileThatCannotBeCreatedEndsTheRun) {
  TempDir dir;
  // A link to nowhere counts as a missing file; creating it fails.
  ASSERT_EQ(::symlink("no/such/dir/version.yaml", dir.file("version.yaml").c_str()), 0);
  RunResult r = runTool(dir.path(), {"-i"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "error marshaling version. open version.yaml: No such file or directory\r\n"
            "error reading version file. version.yaml\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(VersionFileE2E, DirectoryInsteadOfFileEndsTheRun) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("version.yaml").c_str(), 0755), 0);
  RunResult r = runTool(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "error reading version file. version.yaml\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(VersionFileE2E, UnwritableFileKeepsItsContentAndTheRunGoesOn) {
  TempDir dir;
  dir.write("version.yaml", kV123);
  ASSERT_EQ(::chmod(dir.file("version.yaml").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  RunResult r = runRestricted(dir, {"-i"}, {RLIM_INFINITY, true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "actual Version: 1.2.3-beta\r\nincrement patch: 4\r\n"
            "error marshaling version. open version.yaml: Permission denied\r\n"
            "version for processing: 1.2.4-beta\r\n");
  EXPECT_EQ(dir.read("version.yaml"), kV123);
}

TEST(VersionFileE2E, FailedWriteKeepsTheOldContent) {
  TempDir dir;
  dir.write("version.yaml", kV123);
  const std::string longTag(5000, 'x');
  RunResult r = runRestricted(dir, {"--pre", longTag}, {1000, false});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "actual Version: 1.2.3-beta\r\nprerelease changed: " + longTag +
                       "\r\nerror marshaling version. yaml: write error: write version.yaml: "
                       "File too large\r\nversion for processing: 1.2.3-" +
                       longTag + "\r\n");
  EXPECT_EQ(dir.read("version.yaml"), kV123);
  // No temporary file is left behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(VersionFileE2E, SaveReplacesWhatWasRead) {
  // Another encoding, comments and keys go; the four keys come back in order.
  TempDir dir;
  std::string utf16 = "\xff\xfe";
  for (char c : std::string("# v\npatch: 3\nx: y\nmajor: 1\nprerelease: a\tb\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  dir.write("version.yaml", utf16);
  RunResult r = runTool(dir.path(), {"-m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "actual Version: 1.0.3-a\tb\r\nincrement minor: 1\r\n"
            "version for processing: 1.1.3-a\tb\r\n");
  EXPECT_EQ(dir.read("version.yaml"), "major: 1\nminor: 1\npatch: 3\nprerelease: \"a\\tb\"\n");
}

}  // namespace
