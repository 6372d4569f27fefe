// The built tool under the conditions that lose files when handled carelessly:
// runs in parallel, runs killed part way, a version file that cannot be
// read, endless inputs, a process limit, a file cut short while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.h"

extern char** environ;

namespace {

using testing_util::RunResult;
using testing_util::runTool;
using testing_util::TempDir;
using testing_util::ToolArgv;

const char kVersion123[] = "major: 1\nminor: 2\npatch: 3\n";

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
  TempDir dir;
  dir.write("version.yaml", kVersion123);
  const std::string package = largePackage(24u << 20);
  dir.write("package.json", package);

  // Started, then killed once its temporary file exists.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  ToolArgv argv({"-e", "npm", "-f", "package.json"});
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, QBS_TOOL_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (temporaryFilesIn(dir).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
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

TEST(ProcessLimit, HelperThreadsThatCannotStartDoNotStopTheRun) {
  // A limit of one process per user stops every thread from starting. Root
  // is not held to it, so as root the run is made as another user.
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

TEST(ShrinkingInput, IsAnErrorNeverASignal) {
  // Another program cuts the file short while the tool reads it. Whether
  // the cut lands during the read or not, the tool never dies of it, leaves
  // no temporary file and writes either nothing or its whole output.
  const std::string package = largePackage(64u << 20);
  for (int delayMs : {0, 2, 5, 10, 20}) {
    TempDir dir;
    dir.write("version.yaml", kVersion123);
    dir.write("package.json", package);
    std::thread cut([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ASSERT_EQ(truncate(dir.file("package.json").c_str(), 4096), 0);
    });
    RunResult r = runTool(dir.path(), {"-e", "npm", "-f", "package.json"});
    cut.join();
    EXPECT_TRUE(r.status == 0 || r.status == 1) << delayMs << " ms: " << r.out << r.err;
    EXPECT_TRUE(temporaryFilesIn(dir).empty());
    std::string now = dir.read("package.json");
    EXPECT_TRUE(now.size() == 4096 || versionMember(now) == "1.2.3") << now.size();
  }
}

}  // namespace
