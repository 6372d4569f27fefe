// The built tool under the conditions that lose files when handled carelessly:
// runs in parallel, runs killed part way, a version file that cannot be
// read, endless inputs, a process limit, a file cut short while it is read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

namespace {

using testing_util::haveStrace;
using testing_util::RunResult;
using testing_util::runTool;
using testing_util::runUnderStrace;
using testing_util::TempDir;

const char kVersion123[] = "major: 1\nminor: 2\npatch: 3\n";

// The tests that inject a fault at a chosen system call need strace: without
// it they are skipped, but CI must run them.
#define STRACE_MISSING()                                          \
  do {                                                            \
    const char* ci = std::getenv("CI");                           \
    if (ci != nullptr && std::string(ci) == "true") {             \
      FAIL() << "strace not found; CI must run this test";        \
    }                                                             \
    GTEST_SKIP() << "strace not found";                           \
  } while (false)

// Runs `count` copies of the tool with `args` in `dir`, all started at once.
std::vector<RunResult> runTogether(const TempDir& dir, int count,
                                   const std::vector<std::string>& args) {
  std::vector<RunResult> results(static_cast<size_t>(count));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] { results[static_cast<size_t>(i)] = runTool(dir.path(), args); });
  }
  for (std::thread& t : threads) t.join();
  return results;
}

std::vector<std::string> temporaryFilesIn(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name.find(".qbs-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// A package.json of about `bytes` bytes: a long list of dependencies.
std::string largePackage(size_t bytes) {
  std::string doc = "{\"name\":\"demo\",\"dependencies\":{";
  for (int i = 0; doc.size() < bytes; ++i) {
    if (i > 0) doc += ",\n";
    doc += "\"dependency-" + std::to_string(i) + "\":\"^" + std::to_string(i % 97) + ".0.0\"";
  }
  doc += "},\"version\":\"1.0.0\"}";
  return doc;
}

// The version member as the npm writer writes it.
std::string versionMember(const std::string& json) {
  size_t at = json.rfind("\"version\":\"");
  if (at == std::string::npos) return "<none>";
  at += 11;
  return json.substr(at, json.find('"', at) - at);
}

TEST(RunsTakeTurns, ParallelIncrementsAreAllCounted) {
  TempDir dir;
  dir.write("version.yaml", "major: 1\nminor: 2\npatch: 0\n");
  for (const RunResult& r : runTogether(dir, 50, {"--inc"})) ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("version.yaml"), "major: 1\nminor: 2\npatch: 50\nprerelease: \"\"\n");
  EXPECT_TRUE(temporaryFilesIn(dir).empty());
}

TEST(RunsTakeTurns, ParallelStampsLeaveTargetAndVersionFileAgreeing) {
  TempDir dir;
  dir.write("version.yaml", "major: 0\nminor: 0\npatch: 1\n");
  dir.write("package.json", "{\"name\":\"demo\",\"version\":\"0.0.1\"}");
  auto results = runTogether(dir, 20, {"--inc", "-e", "npm", "-f", "package.json"});
  for (const RunResult& r : results) ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("version.yaml"), "major: 0\nminor: 0\npatch: 21\nprerelease: \"\"\n");
  EXPECT_EQ(dir.read("package.json"), "{\"name\":\"demo\",\"version\":\"0.0.21\"}");
}

TEST(UnreadableVersionFile, IsNeverSavedOver) {
  // A merge-conflict marker makes the file unreadable YAML; a repeated key
  // and a wrong type are read with errors too.
  const char* const kUnreadable[] = {
      "major: 1\n<<<<<<< HEAD\nminor: 2\n=======\nminor: 3\n>>>>>>> branch\npatch: 3\n",
      "major: 1\nmajor: 2\nminor: 0\npatch: 0\n",
      "major: one\nminor: 2\npatch: 3\n",
  };
  for (const char* content : kUnreadable) {
    TempDir dir;
    dir.write("version.yaml", content);
    RunResult r = runTool(dir.path(), {"--inc", "-p", "rc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("increment patch: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("prerelease changed: rc\r\n"
                         "version file not saved: it could not be read\r\n"
                         "version for processing: "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("version.yaml"), content);
  }
  // A missing file is still made, and a readable one saved.
  TempDir dir;
  RunResult r = runTool(dir.path(), {"--inc"});
  EXPECT_EQ(dir.read("version.yaml"), "major: 0\nminor: 0\npatch: 2\nprerelease: \"\"\n") << r.out;
}

TEST(Increments, OfTheLargestNumberWrapAround) {
  TempDir dir;
  dir.write("version.yaml",
            "major: 9223372036854775807\nminor: 9223372036854775807\n"
            "patch: 9223372036854775807\n");
  RunResult r = runTool(dir.path(), {"-n", "-m", "-i"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("increment major: -9223372036854775808\r\n"
                       "increment minor: -9223372036854775808\r\n"
                       "increment patch: -9223372036854775808\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read("version.yaml"),
            "major: -9223372036854775808\nminor: -9223372036854775808\n"
            "patch: -9223372036854775808\nprerelease: \"\"\n");
}

TEST(KilledRun, LeftoverIsRemovedByTheNextRun) {
  if (!haveStrace()) STRACE_MISSING();
  TempDir dir;
  dir.write("version.yaml", kVersion123);
  const std::string package = largePackage(24u << 20);
  dir.write("package.json", package);

  // Killed when its temporary file is whole and about to replace the target:
  // SIGKILL comes on entry to the rename, which then never runs.
  RunResult killed = runUnderStrace(
      dir.path(),
      {"-e", "trace=rename,renameat,renameat2", "-e",
       "inject=rename,renameat,renameat2:signal=SIGKILL:when=1"},
      {"-e", "npm", "-f", "package.json"});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.status << " " << killed.out << killed.err;
  ASSERT_EQ(temporaryFilesIn(dir).size(), 1u);
  EXPECT_EQ(dir.read("package.json"), package);  // the kill lost nothing

  RunResult next = runTool(dir.path(), {"-e", "go", "-f", "package.json"});
  EXPECT_EQ(next.status, 0);
  EXPECT_TRUE(temporaryFilesIn(dir).empty());
}

TEST(EndlessInput, IsReportedAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case kCases[] = {
      {{"-e", "npm", "-f", "/dev/zero"}, "failed opening file: read /dev/zero: File too large"},
      {{"-e", "iss", "-f", "/dev/zero", "-o", "V"},
       "failed opening file: read /dev/zero: File too large"},
      {{"-e", "txt", "-f", "/dev/zero", "-o", "0,%s"}, "read /dev/zero: File too large\n"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kVersion123);
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST(ProcessLimit, OneProcessPerUserIsEnoughForALargeRun) {
  // The tool runs on one thread: a limit of one process per user, which
  // stops any thread from starting, does not stop it. Root is not held to
  // the limit, so as root the run is made as another user.
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.write("version.yaml", kVersion123);
  dir.write("package.json", largePackage(10u << 20));
  ASSERT_EQ(chmod(dir.file("version.yaml").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.file("package.json").c_str(), 0666), 0);
  std::string command = "cd '" + dir.path() + "' && ";
  if (geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // The leak checker of a sanitizer build needs a thread of its own at exit.
  command += "env ASAN_OPTIONS=detect_leaks=0 prlimit --nproc=1 '" QBS_TOOL_PATH
             "' -i -e npm -f package.json >out 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read("out");
  EXPECT_EQ(versionMember(dir.read("package.json")), "1.2.4");
  EXPECT_TRUE(temporaryFilesIn(dir).empty());
}

// A regular file that ends before the size it had when opened (another
// program cut it short while the tool read it) is a read error, reported as
// such, and nothing is written. The cut is certain, not a race: the first
// read of the file is made to find its end. npm uses the reader of raw
// bytes, iss the reader of text.
TEST(ShrinkingInput, IsReportedAsChangedWhileRead) {
  if (!haveStrace()) STRACE_MISSING();
  struct Case {
    std::vector<std::string> args;
    std::string content;
    const char* out;
  };
  const Case kCases[] = {
      {{"-e", "npm", "-f", "package.json"}, largePackage(10u << 20),
       "changing npm version\n"
       "failed opening file: read package.json: file changed while being read"},
      {{"-e", "iss", "-f", "setup.iss", "-o", "V"}, "#define V \"1.0.0\"\r\n",
       "changing inno setup version\n"
       "failed opening file: read setup.iss: file changed while being read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    dir.write("version.yaml", kVersion123);
    const std::string& file = c.args[3];
    dir.write(file, c.content);
    RunResult r = runUnderStrace(dir.path(),
                                 {"-P", dir.file(file), "-e", "trace=read", "-e",
                                  "inject=read:retval=0:when=1"},
                                 c.args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testing_util::writerOutput(r, "1.2.3"), c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.read(file) == c.content);
    EXPECT_TRUE(temporaryFilesIn(dir).empty());
  }
}

}  // namespace
