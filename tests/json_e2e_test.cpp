// The npm, go-winres and version JSON writers through the built tool: whole
// runs over real files, including the failures that need a real file system
// (a directory in place of the file, a write that fails after the open).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using testing_util::expectWriterCases;
using testing_util::Restrictions;
using testing_util::runRestricted;
using testing_util::RunResult;
using testing_util::runTool;
using testing_util::shownArgs;
using testing_util::TempDir;
using testing_util::WriterCase;
using testing_util::writerOutput;

const char kVersionYaml[] = "major: 1\nminor: 2\npatch: 3\nprerelease: rc.1\n";
const char kVersion[] = "1.2.3-rc.1";

TEST(JsonWriters, ReportsAndResults) {
  const std::vector<std::string> npm = {"--env", "npm", "--file", "t.json"};
  auto gores = [](const std::string& prop) {
    return std::vector<std::string>{"--env", "gores", "--file", "t.json", "--prop", prop};
  };
  const std::vector<std::string> go = {"--env", "go", "--file", "t.json"};
  const WriterCase kCases[] = {
      // npm: only the top-level member counts; any kind is replaced.
      {npm, "{\"a\":{\"version\":\"1\"}}", "changing npm version\nversion field not present\n",
       "{\"a\":{\"version\":\"1\"}}", 1},
      {npm, "{\"version\":{\"x\":[1,{}]},\"b\":null}", "changing npm version\n",
       "{\"b\":null,\"version\":\"1.2.3-rc.1\"}"},
      {npm, "{\"version\":\"0\",\"version\":\"1\",\"n\":1e-400}", "changing npm version\n",
       "{\"n\":0,\"version\":\"1.2.3-rc.1\"}"},
      {npm, "{\"version\":\"0\",\"n\":[1,2e308]}",
       "changing npm version\nfailed unmarshall json: json: cannot unmarshal number 2e308 "
       "into value of type float64",
       "{\"version\":\"0\",\"n\":[1,2e308]}", 1},
      {npm, nullptr, "changing npm version\ncan't find npm file: t.json", nullptr, 1},
      // gores: paths are independent; each ends with a line feed.
      {gores("a/b/c,a/b,x,a"), "{\"a\":{\"b\":{\"c\":0}}}",
       "changing go-winres version\n\n\ncan't find key x for property x\n\n",
       "{\"a\":\"1.2.3-rc.1\"}", 1},
      {gores("a//b,a/"), "{\"a\":{\"\":{\"b\":1}}}", "changing go-winres version\n\n\n",
       "{\"a\":{\"\":\"1.2.3-rc.1\"}}"},
      {gores("a"), "[]",
       "changing go-winres version\nfailed unmarshall json: json: cannot "
       "unmarshal array into value of type object",
       "[]", 1},
      {gores(""), nullptr, "changing go-winres version\nno property found\n", nullptr, 1},
      // go: the tag is written as a valid JSON string.
      {go, "old", "changing go version\n",
       "{\"Major\":1,\"Minor\":2,\"Patch\":3,\"Special\":\"rc.1\"}"},
  };
  expectWriterCases(kCases, kVersionYaml, kVersion);
}

TEST(JsonWriters, GoEscapesTheTag) {
  TempDir dir;
  dir.write("version.yaml",
            "major: -1\nminor: 0\npatch: 7\nprerelease: \"a\\\"b\\\\c\\td\\x01\\u00e9<\"\n");
  RunResult r = runTool(dir.path(), {"--env", "go", "--file", "v.json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("v.json"),
            "{\"Major\":-1,\"Minor\":0,\"Patch\":7,"
            "\"Special\":\"a\\\"b\\\\c\\td\\u0001\xC3\xA9<\"}");
}

TEST(JsonWriters, DirectoryInPlaceOfTheFile) {
  static const struct {
    std::vector<std::string> args;
    const char* out;
  } kCases[] = {
      {{"--env", "npm", "--file", "t.json", "--prop", "a"},
       "changing npm version\nfailed opening file: read t.json: Is a directory"},
      {{"--env", "gores", "--file", "t.json", "--prop", "a"},
       "changing go-winres version\nfailed opening file: read t.json: Is a directory"},
      {{"--env", "go", "--file", "t.json"},
       "changing go version\nfailed writing json: open t.json: Is a directory"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kVersionYaml);
    ASSERT_EQ(::mkdir(dir.file("t.json").c_str(), 0777), 0);
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << shownArgs(c.args);
    EXPECT_EQ(writerOutput(r, kVersion), c.out) << shownArgs(c.args);
  }
}

TEST(JsonWriters, FailedWriteKeepsTheOldContent) {
  // A tag of control bytes grows sixfold when escaped, so the new content
  // passes the file size limit: the write fails part way and the old bytes
  // must survive whole.
  const std::string before = "{\"version\":\"0\"}";
  std::string tag;
  for (int i = 0; i < 100; ++i) tag += "\\x01";
  struct {
    std::vector<std::string> args;
    const char* out;
  } kCases[] = {
      {{"--env", "npm", "--file", "t.json"},
       "changing npm version\nfailed writing json: write t.json: File too large"},
      {{"--env", "gores", "--file", "t.json", "--prop", "version"},
       "changing go-winres version\n\nfailed writing json: write t.json: File too large"},
      {{"--env", "go", "--file", "t.json"},
       "changing go version\nfailed writing json: write t.json: File too large"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", "major: 1\nminor: 2\npatch: 3\nprerelease: \"" + tag + "\"\n");
    dir.write("t.json", before);
    RunResult r = runRestricted(dir.path(), c.args, Restrictions{.fileSizeLimit = 400});
    EXPECT_EQ(r.status, 1) << shownArgs(c.args);
    EXPECT_EQ(writerOutput(r, "1.2.3-" + std::string(100, '\x01')), c.out) << shownArgs(c.args);
    EXPECT_EQ(dir.read("t.json"), before) << shownArgs(c.args);
  }
}

}  // namespace
