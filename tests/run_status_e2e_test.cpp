// What a run's status and the version file say after a stamp, through the
// built tool: a failed stamp uses up no version number, so the same command
// gives the intended version once its cause is fixed; a save that fails
// after a stamped target is reported after the writer and ends with 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using testing_util::Restrictions;
using testing_util::runRestricted;
using testing_util::RunResult;
using testing_util::runTool;
using testing_util::shownArgs;
using testing_util::TempDir;

const char kV123[] = "major: 1\nminor: 2\npatch: 3\nprerelease: \"\"\n";
const char kV124[] = "major: 1\nminor: 2\npatch: 4\nprerelease: \"\"\n";

TEST(RunStatus, FailedStampKeepsTheVersionForTheNextTry) {
  struct Case {
    std::vector<std::string> args;
    const char* broken;  // the target before the first run; nullptr: missing
    const char* fixed;   // the target as the user mends it
    const char* stamped;
  };
  const Case kCases[] = {
      {{"-i", "-e", "npm", "-f", "package.json"}, nullptr, "{\"version\":\"0\"}",
       "{\"version\":\"1.2.4\"}"},
      {{"-i", "-e", "npm", "-f", "package.json"}, "{\"version\":\"0\",}", "{\"version\":\"0\"}",
       "{\"version\":\"1.2.4\"}"},
      {{"-i", "-e", "vs", "-f", "app.csproj"},
       "<Project><PropertyGroup><Version>0</Version></PropertyGroup>",
       "<Project><PropertyGroup><Version>0</Version></PropertyGroup></Project>",
       "<Project><PropertyGroup><Version>1.2.4</Version></PropertyGroup></Project>"},
      {{"-i", "-e", "iss", "-f", "setup.iss", "-o", "V"}, nullptr, "#define V \"0\"\r\n",
       ";version number set by Quillbrookstamp.\r\n#define V \"1.2.4\"\r\n"},
      {{"-i", "-e", "txt", "-f", "v.txt", "-o", "2,v%s"}, "a\n", "a\nb\nc",
       "a\nb\nv1.2.4"},
  };
  for (const Case& c : kCases) {
    const std::string shown = shownArgs(c.args);
    const std::string& target = c.args[4];
    TempDir dir;
    dir.write("version.yaml", kV123);
    if (c.broken != nullptr) dir.write(target, c.broken);

    RunResult first = runTool(dir.path(), c.args);
    EXPECT_EQ(first.status, 1) << shown << first.out;
    EXPECT_NE(first.err.find("version file not saved: the target was not written\n"),
              std::string::npos)
        << shown << first.err;
    EXPECT_EQ(dir.read("version.yaml"), kV123) << shown;
    if (c.broken == nullptr) {
      EXPECT_FALSE(dir.exists(target)) << shown;
    } else {
      EXPECT_EQ(dir.read(target), c.broken) << shown;
    }

    dir.write(target, c.fixed);
    RunResult again = runTool(dir.path(), c.args);
    EXPECT_EQ(again.status, 0) << shown << again.out << again.err;
    EXPECT_EQ(again.err, "") << shown;
    EXPECT_EQ(dir.read("version.yaml"), kV124) << shown;
    EXPECT_EQ(dir.read(target), c.stamped) << shown;
  }
}

TEST(RunStatus, SaveThatFailsAfterAStampIsReportedLast) {
  // The version file cannot be opened for writing by the unprivileged run;
  // the target is stamped, then the save fails.
  struct Case {
    std::vector<std::string> args;
    const char* writerOut;
    const char* target;
  };
  const Case kCases[] = {
      {{"-i", "-e", "go", "-f", "v.json"}, "changing go version\n",
       "{\"Major\":1,\"Minor\":2,\"Patch\":4,\"Special\":\"\"}"},
      {{"-i", "-e", "gores", "-f", "v.json", "-o", "a"}, "changing go-winres version\n\n",
       "{\"a\":\"1.2.4\"}"},
  };
  for (const Case& c : kCases) {
    const std::string shown = shownArgs(c.args);
    TempDir dir;
    dir.write("version.yaml", kV123);
    dir.write("v.json", "{\"a\":0}");
    ASSERT_EQ(::chmod(dir.file("version.yaml").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.file("v.json").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    RunResult r = runRestricted(dir.path(), c.args, Restrictions{.unprivileged = true});
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.out, std::string("actual Version: 1.2.3\r\nincrement patch: 4\r\n"
                                 "version for processing: 1.2.4\r\n") +
                         c.writerOut +
                         "error marshaling version. open version.yaml: Permission denied\r\n")
        << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(dir.read("v.json"), c.target) << shown;
    EXPECT_EQ(dir.read("version.yaml"), kV123) << shown;
  }
}

TEST(RunStatus, VersionFileWithErrorsStampsNothing) {
  // Even without a change, a version file read with errors ends with 1, and
  // its possibly defaulted record never reaches a target.
  TempDir dir;
  const char kBroken[] = "major: 1\nmajor: 2\nminor: 0\npatch: 0\n";
  dir.write("version.yaml", kBroken);
  dir.write("package.json", "{\"version\":\"0\"}");
  RunResult r = runTool(dir.path(), {"-e", "npm", "-f", "package.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\r\ntarget not written: the version file could not be read\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("changing npm version"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("package.json"), "{\"version\":\"0\"}");
  EXPECT_EQ(dir.read("version.yaml"), kBroken);

  RunResult plain = runTool(dir.path(), {});
  EXPECT_EQ(plain.status, 1);
}

}  // namespace
