// The installer-script, text-line and template-file writers through the
// built tool: failures that need a real file system (directories, full
// devices, a file size limit that makes the write fail after the open), and
// a few whole runs. The usual texts and bytes are checked by the shared
// black-box cases as well.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using testing_util::expectWriterCases;
using testing_util::Restrictions;
using testing_util::runRestricted;
using testing_util::runTool;
using testing_util::shownArgs;
using testing_util::TempDir;
using testing_util::WriterCase;
using testing_util::writerOutput;

const char kVersionYaml[] = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";
const char kVersion[] = "1.2.3-beta";

TEST(LineWriters, ReportsAndResults) {
  static const WriterCase kCases[] = {
      // Define names are compared with simple Unicode case folding.
      {{"--env", "iss", "--file", "t", "--prop", "\xce\xa3\xc3\x84ULE"},
       "#define \xcf\x82\xc3\xa4ule \"0\"\n",
       "changing inno setup version\n",
       ";version number set by Quillbrookstamp.\r\n#define \xce\xa3\xc3\x84ULE \"1.2.3-beta\"\r\n"},
      {{"--env", "iss", "--file", "t", "--prop", "V"},
       "#define\tV \"0\"\r\n#define\r\n",
       "changing inno setup version\n",
       ";version number set by Quillbrookstamp.\r\n#define V \"1.2.3-beta\"\r\n"
       "#define\tV \"0\"\r\n#define\r\n"},
      // A byte-order mark stays in front; the first line begins after it.
      {{"--env", "iss", "--file", "t", "--prop", "V"},
       "\xEF\xBB\xBF#define V \"0\"\r\n",
       "changing inno setup version\n",
       "\xEF\xBB\xBF;version number set by Quillbrookstamp.\r\n#define V \"1.2.3-beta\"\r\n"},
      {{"--env", "txt", "--file", "t", "--prop", "0,v%s"},
       "\xEF\xBB\xBFold\r\nb\r\n",
       "changing txt version\n0,v%s\n",
       "\xEF\xBB\xBFv1.2.3\nb\r\n"},
      {{"--env", "txt", "--file", "t", "--prop", "3"},
       "a\nb\n",
       "changing txt version\n3\nno template found in property \"3\"\n",
       "a\nb\n", 1},
      {{"--env", "txt", "--file", "t", "--prop", "3,%s"},
       "a\nb\n",
       "changing txt version\n3,%s\nline 3 is out of range: the file has 3 lines\n",
       "a\nb\n", 1},
      {{"--env", "txt", "--file", "t", "--prop", "-1,%s"},
       "a",
       "changing txt version\n-1,%s\nline -1 is out of range: the file has 1 line\n",
       "a", 1},
      {{"--env", "txt", "--file", "t", "--prop", "9223372036854775808,%s"},
       "a\n",
       "changing txt version\n"
       "ParseInt: parsing \"9223372036854775808\": value out of range\n",
       "a\n", 1},
      {{"--env", "txt", "--file", "t", "--prop", "1,%-6s|%q,ignored"},
       "a\r\nb\r\nc\r\n",
       "changing txt version\n1,%-6s|%q,ignored\n",
       "a\r\n1.2.3 |%!q(MISSING)\nc\r\n"},
      {{"--env", "ino", "--file", "t", "--prop", "#define V \"%s\"\\r\\n\\t"},
       "old content that is longer\n",
       "changing ino version\n#define V \"%s\"\r\n\\t\n",
       "#define V \"1.2.3\"\r\n\\t"},
  };
  expectWriterCases(kCases, kVersionYaml, kVersion);
}

TEST(LineWriters, DirectoryAsTarget) {
  static const struct {
    std::vector<std::string> args;
    const char* out;
  } kCases[] = {
      {{"--env", "iss", "--file", "sub", "--prop", "V"},
       "changing inno setup version\nfailed opening file: read sub: Is a directory"},
      {{"--env", "txt", "--file", "sub", "--prop", "0,%s"},
       "changing txt version\n0,%s\nread sub: Is a directory\n"},
      {{"--env", "ino", "--file", "sub", "--prop", "%s"},
       "changing ino version\n%s\nfailed writing json: open sub: Is a directory"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kVersionYaml);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0777), 0);
    auto r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << shownArgs(c.args);
    EXPECT_EQ(writerOutput(r, kVersion), c.out) << shownArgs(c.args);
  }
}

// A write that fails after the open is reported (not silently dropped) and
// leaves the old content whole.
TEST(LineWriters, FailedWriteKeepsTheOldContent) {
  const std::string script = "#define V \"0\"\n" + std::string(8000, 'x') + "\n";
  const std::string text = "0\n" + std::string(8000, 'y') + "\n";
  static const struct {
    std::vector<std::string> args;
    const char* out;
  } kCases[] = {
      {{"--env", "iss", "--file", "t", "--prop", "V"},
       "changing inno setup version\nfailed writing iss file: write t: File too large"},
      {{"--env", "txt", "--file", "t", "--prop", "0,%s"},
       "changing txt version\n0,%s\nfailed writing txt file: write t: File too large"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kVersionYaml);
    const std::string& before = c.args[1] == "iss" ? script : text;
    dir.write("t", before);
    auto r = runRestricted(dir.path(), c.args, Restrictions{.fileSizeLimit = 4096});
    EXPECT_EQ(r.status, 1) << shownArgs(c.args);
    EXPECT_EQ(writerOutput(r, kVersion), c.out) << shownArgs(c.args);
    EXPECT_EQ(dir.read("t"), before) << shownArgs(c.args);
  }
}

TEST(LineWriters, TemplateFileOnFullDevice) {
  TempDir dir;
  dir.write("version.yaml", kVersionYaml);
  auto r = runTool(dir.path(), {"--env", "ino", "--file", "/dev/full", "--prop", "%s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(writerOutput(r, kVersion),
            "changing ino version\n%s\nfailed writing json: write /dev/full: No space left on "
            "device");
}

}  // namespace
