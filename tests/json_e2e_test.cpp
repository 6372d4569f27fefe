// The npm, go-winres and version JSON writers through the built tool: whole
// runs over real files. A directory in place of the file and a write that
// fails after the open are in failures_e2e_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json/json_round_trip_testing.h"
#include "json_large_documents.h"
#include "tool_runner.h"

namespace {

using testing_util::expectWriterCases;
using testing_util::RunResult;
using testing_util::runTool;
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

// A manifest of megabytes with a large object out of order comes out of the
// tool as the engine writes it in memory. (Under the sanitizers, a report
// on standard error fails the run.)
TEST(JsonWriters, LargeManifestGivesThePlainPathsBytes) {
  std::string in = "{\n  \"name\": \"demo\",\n  \"version\": \"1.0.0\",\n  \"dependencies\": {";
  for (int i = 0; in.size() < (12u << 20); ++i) {
    in += i > 0 ? ",\n    " : "\n    ";
    in += "\"dep-" + std::to_string(i) + "\": {\"version\": \"^" + std::to_string(i % 97) +
          ".0.0\", \"dev\": " + (i % 3 == 0 ? "true" : "false") +
          ", \"n\": " + std::to_string(i * 7.25) + "}";
  }
  in += "\n  }\n}\n";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
  doc.setText(doc.findMember(doc.root(), "version"), kVersion);
  std::string want;
  ASSERT_TRUE(json::writeJson(doc, &want, &err)) << err;
  const struct {
    std::vector<std::string> args;
    const char* out;
  } kCases[] = {
      {{"--env", "npm", "--file", "t.json"}, "changing npm version\n"},
      {{"--env", "gores", "--file", "t.json", "--prop", "version"},
       "changing go-winres version\n\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    dir.write("version.yaml", kVersionYaml);
    dir.write("t.json", in);
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(writerOutput(r, kVersion), c.out);
    EXPECT_EQ(r.err, "");
    std::string got = dir.read("t.json");
    EXPECT_TRUE(got == want) << testing_util::firstDifference(got, want);
  }
}

}  // namespace
