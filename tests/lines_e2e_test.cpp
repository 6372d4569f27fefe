// The installer-script, text-line and template-file writers through the
// built tool: a full device, and a few whole runs (a directory in place of
// the file and a write that fails after the open are in
// failures_e2e_test.cpp). The usual texts and bytes are checked by the shared
// black-box cases as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using testing_util::expectWriterCases;
using testing_util::runTool;
using testing_util::TempDir;
using testing_util::WriterCase;
using testing_util::writerOutput;

// The prerelease is set so that the cases show which writers use it: the iss rows expect
// 1.2.3-beta, while %s in the txt and ino rows gives only 1.2.3.
const char kVersionYaml[] = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";
// Has to stay the full text form of kVersionYaml. writerOutput looks for it in the processing
// line, and a mismatch would turn the output of each case into the "no processing line" text.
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
