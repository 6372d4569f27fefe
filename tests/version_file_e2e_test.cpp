// The version file through the built tool, where the file system fails:
// files that cannot be made or written (a directory in its place and a
// write that runs out of room are in failures_e2e_test.cpp). None of them
// may lose the old content.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "tool_runner.h"

namespace {

using testing_util::Restrictions;
using testing_util::runRestricted;
using testing_util::RunResult;
using testing_util::runTool;
using testing_util::TempDir;

const char kV123[] = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";

TEST(VersionFileE2E, FileThatCannotBeCreatedEndsTheRun) {
  TempDir dir;
  // A link to nowhere counts as a missing file; creating it fails.
  ASSERT_EQ(::symlink("no/such/dir/version.yaml", dir.file("version.yaml").c_str()), 0);
  RunResult r = runTool(dir.path(), {"-i"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "error marshaling version. open version.yaml: No such file or directory\r\n"
            "error reading version file. version.yaml\r\n");
  EXPECT_EQ(r.err, "");
}

TEST(VersionFileE2E, UnwritableFileKeepsItsContentAndTheRunGoesOn) {
  TempDir dir;
  dir.write("version.yaml", kV123);
  ASSERT_EQ(::chmod(dir.file("version.yaml").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  RunResult r = runRestricted(dir.path(), {"-i"}, Restrictions{.unprivileged = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "actual Version: 1.2.3-beta\r\nincrement patch: 4\r\n"
            "error marshaling version. open version.yaml: Permission denied\r\n"
            "version for processing: 1.2.4-beta\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("version.yaml"), kV123);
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
