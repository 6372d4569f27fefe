#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tool_runner.h"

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
  std::string out, err;
  EXPECT_FALSE(platform::readWholeFile(dir.file("nope"), &out, &err));
  EXPECT_EQ(err, "open " + dir.file("nope") + ": No such file or directory");
  EXPECT_FALSE(platform::readWholeFile(dir.path(), &out, &err));
  EXPECT_EQ(err, "read " + dir.path() + ": Is a directory");

  std::string big(300000, 'q');
  dir.write("big", big);
  ASSERT_TRUE(platform::readWholeFile(dir.file("big"), &out, &err));
  EXPECT_EQ(out, big);
}

TEST(Files, ReplaceKeepsModeAndLinks) {
  TempDir dir;
  dir.write("target", "old content that is longer");
  ASSERT_EQ(chmod(dir.file("target").c_str(), 0640), 0);
  std::filesystem::create_symlink("target", dir.file("link"));

  std::string err;
  ASSERT_TRUE(platform::replaceFileContents(dir.file("link"), "new", &err)) << err;
  EXPECT_EQ(dir.read("target"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  struct stat st;
  ASSERT_EQ(stat(dir.file("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 2);
}

TEST(Files, ReplaceCreatesMissingFile) {
  TempDir dir;
  std::string err;
  ASSERT_TRUE(platform::replaceFileContents(dir.file("new"), "abc", &err)) << err;
  EXPECT_EQ(dir.read("new"), "abc");
  EXPECT_FALSE(platform::replaceFileContents(dir.file("no/such/dir"), "x", &err));
  EXPECT_EQ(err, "open " + dir.file("no/such/dir") + ": No such file or directory");
}

TEST(Files, FailedWriteKeepsOldContent) {
  TempDir dir;
  dir.write("f", "keep me");
  std::string err;
  bool ok = true;
  withFileSizeLimit(4, [&] {
    ok = platform::replaceFileContents(dir.file("f"), "this is far too long", &err);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, "write " + dir.file("f") + ": File too large");
  EXPECT_EQ(dir.read("f"), "keep me");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 1);
}

TEST(Files, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir dir;
  dir.write("f", "old old old");
  ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
  std::string err;
  bool ok = platform::replaceFileContents(dir.file("f"), "new", &err);
  chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(dir.read("f"), "new");
}

}  // namespace
