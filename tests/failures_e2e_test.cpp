// Two failures that need a real file system, for every target kind and the
// version file, through the built tool: a directory in place of the file,
// and a write that fails after the open (a file size limit that the new
// content passes). Each run's whole output is checked; nothing may change
// in the directory, and no temporary file may be left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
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

const std::string kVersionYaml = "major: 1\nminor: 2\npatch: 3\nprerelease: rc.1\n";

// The run sequence's lines around a target writer's output.
std::string targetRun(const std::string& version, const std::string& writer) {
  return "actual Version: " + version + "\r\nversion for processing: " + version + "\r\n" + writer;
}

// The names in `dir`, sorted.
std::vector<std::string> entriesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Failures, DirectoryInPlaceOfTheFile) {
  // Opening a directory for reading works and the read fails; a writer that
  // does not read first fails at the open for writing.
  const std::string v = "1.2.3-rc.1";
  const struct {
    std::vector<std::string> args;
    std::string directory;
    std::string out;
    std::string err;
  } kCases[] = {
      {{"--env", "npm", "--file", "t", "--prop", "a"}, "t",
       targetRun(v, "changing npm version\nfailed opening file: read t: Is a directory"), ""},
      {{"--env", "gores", "--file", "t", "--prop", "a"}, "t",
       targetRun(v, "changing go-winres version\nfailed opening file: read t: Is a directory"), ""},
      {{"--env", "go", "--file", "t"}, "t",
       targetRun(v, "changing go version\nfailed writing json: open t: Is a directory"), ""},
      {{"--env", "iss", "--file", "t", "--prop", "V"}, "t",
       targetRun(v, "changing inno setup version\nfailed opening file: read t: Is a directory"),
       ""},
      {{"--env", "txt", "--file", "t", "--prop", "0,%s"}, "t",
       targetRun(v, "changing txt version\n0,%s\nread t: Is a directory\n"), ""},
      {{"--env", "ino", "--file", "t", "--prop", "%s"}, "t",
       targetRun(v, "changing ino version\n%s\nfailed writing json: open t: Is a directory"), ""},
      {{"--env", "vs", "--file", "t"}, "t",
       targetRun(v, "changing visual studio assmbly version\n"),
       "<TS> error getting token: read t: Is a directory\n"},
      {{"--help"}, "version.yaml", "error reading version file. version.yaml\r\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shownArgs(c.args));
    TempDir dir;
    if (c.directory != "version.yaml") dir.write("version.yaml", kVersionYaml);
    ASSERT_EQ(::mkdir(dir.file(c.directory).c_str(), 0777), 0);
    const std::vector<std::string> before = entriesIn(dir);
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(entriesIn(dir), before);
    if (c.directory != "version.yaml") {
      EXPECT_EQ(dir.read("version.yaml"), kVersionYaml);
    }
  }
}

TEST(Failures, FailedWriteKeepsTheOldContent) {
  // The new content passes the file size limit of each row, so the write
  // fails part way: the old bytes must survive whole, and the failure be
  // reported. For the JSON kinds a tag of control bytes, which grows
  // sixfold when escaped, makes the new content long.
  std::string controlTag;
  for (int i = 0; i < 100; ++i) controlTag += "\\x01";
  const std::string controlYaml = "major: 1\nminor: 2\npatch: 3\nprerelease: \"" + controlTag + "\"\n";
  const std::string controlVersion = "1.2.3-" + std::string(100, '\x01');
  const std::string json = "{\"version\":\"0\"}";
  const std::string script = "#define V \"0\"\n" + std::string(8000, 'x') + "\n";
  const std::string text = "0\n" + std::string(8000, 'y') + "\n";
  const std::string project = "<Project><!--" + std::string(2000, 'x') + "--></Project>";
  const std::string longTag(5000, 'x');
  const struct {
    std::vector<std::string> args;
    std::string versionYaml;
    std::string file;  // the file whose write fails
    std::string before;
    rlim_t limit;
    std::string out;
  } kCases[] = {
      {{"--env", "npm", "--file", "t"}, controlYaml, "t", json, 400,
       targetRun(controlVersion,
                 "changing npm version\nfailed writing json: write t: File too large")},
      {{"--env", "gores", "--file", "t", "--prop", "version"}, controlYaml, "t", json, 400,
       targetRun(controlVersion,
                 "changing go-winres version\n\nfailed writing json: write t: File too large")},
      {{"--env", "go", "--file", "t"}, controlYaml, "t", json, 400,
       targetRun(controlVersion,
                 "changing go version\nfailed writing json: write t: File too large")},
      {{"--env", "iss", "--file", "t", "--prop", "V"}, kVersionYaml, "t", script, 4096,
       targetRun("1.2.3-rc.1",
                 "changing inno setup version\nfailed writing iss file: write t: File too large")},
      {{"--env", "txt", "--file", "t", "--prop", "0,%s"}, kVersionYaml, "t", text, 4096,
       targetRun("1.2.3-rc.1",
                 "changing txt version\n0,%s\nfailed writing txt file: write t: File too large")},
      {{"--env", "vs", "--file", "t"}, kVersionYaml, "t", project, 1024,
       targetRun("1.2.3-rc.1", "changing visual studio assmbly version\n"
                               "failed writing xml: write t: File too large")},
      {{"--pre", longTag}, kVersionYaml, "version.yaml", kVersionYaml, 1000,
       "actual Version: 1.2.3-rc.1\r\nprerelease changed: " + longTag +
           "\r\nerror marshaling version. yaml: write error: write version.yaml: "
           "File too large\r\nversion for processing: 1.2.3-" +
           longTag + "\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shownArgs(c.args).substr(0, 40));
    TempDir dir;
    dir.write("version.yaml", c.versionYaml);
    if (c.file != "version.yaml") dir.write(c.file, c.before);
    const std::vector<std::string> before = entriesIn(dir);
    RunResult r = runRestricted(dir.path(), c.args, Restrictions{.fileSizeLimit = c.limit});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.read(c.file) == c.before);
    EXPECT_EQ(dir.read("version.yaml"), c.versionYaml);
    EXPECT_EQ(entriesIn(dir), before);
  }
}

}  // namespace
