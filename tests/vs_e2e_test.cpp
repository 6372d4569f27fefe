// The project-file target (--env vs) through the built tool: the file after
// the run, both streams and the exit status, for the success path and each
// row of the failure table.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace {

using testing_util::runTool;
using testing_util::TempDir;

const char kVersion[] = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";
// Standard output starts with this text in each run that uses kVersion, failing ones included. It
// is compared byte by byte: the first two lines end in CR LF, the third in LF alone.
const char kHead[] =
    "actual Version: 1.2.3-beta\r\nversion for processing: 1.2.3-beta\r\n"
    "changing visual studio assmbly version\n";

// No increment option is given, so both version lines in kHead show the same 1.2.3-beta.
const std::vector<std::string> kArgs = {"--env", "vs", "--file", "app.csproj"};

TEST(VsTarget, StampsAndKeepsTheRestInWriterForm) {
  TempDir dir;
  dir.write("version.yaml", kVersion);
  dir.write("app.csproj",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<Project ToolsVersion='15.0' "
            "xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
            "\t<PropertyGroup>\r\n"
            "\t\t<Version Label=\"x\"><!-- old -->1.0.0-rc</Version>\r\n"
            "\t\t<Notes><![CDATA[a < b]]> &quot;q&quot;</Notes>\r\n"
            "\t</PropertyGroup>\r\n"
            "</Project>\r\n");
  auto r = runTool(dir.path(), kArgs);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead);
  EXPECT_EQ(r.err, "");
  const char kNs[] = " xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\"";
  // What the writer's form does to the input: CR LF becomes LF, xmlns moves ahead of ToolsVersion,
  // single quotes become double, tabs in text become &#x9;, and CDATA becomes escaped text. The
  // byte-order mark, the declaration and the Label attribute stay. In Version the old text goes
  // along with its comment, and the new text is 1.2.3 without the prerelease "beta".
  const std::string expected =
      std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + "<Project" + kNs +
      " ToolsVersion=\"15.0\">\n" + "&#x9;<PropertyGroup>\n" +
      "&#x9;&#x9;<Version Label=\"x\">1.2.3</Version>\n" +
      "&#x9;&#x9;<Notes>a &lt; b &#34;q&#34;</Notes>\n" + "&#x9;</PropertyGroup>\n" +
      "</Project>\n";
  EXPECT_EQ(dir.read("app.csproj"), expected);

  // A second run on the tool's own output changes only the version.
  dir.write("version.yaml", "major: 7\nminor: 0\npatch: 0\nprerelease: \"\"\n");
  r = runTool(dir.path(), kArgs);
  EXPECT_EQ(r.status, 0);
  std::string again = expected;
  // The first "1.2.3" in the text is the one inside Version, since "1.0" and "15.0" before it do
  // not match. Output is not compared with kHead for this run, because kHead names 1.2.3-beta.
  again.replace(again.find("1.2.3"), 5, "7.0.0");
  EXPECT_EQ(dir.read("app.csproj"), again);
}

struct FailureCase {
  const char* what;
  std::string project;  // written to app.csproj unless empty
  int status;
  std::string out;  // after kHead
  std::string err;
};

TEST(VsTarget, FailuresLeaveTheFileAsItWas) {
  const FailureCase cases[] = {
      {"reader error while copying: logger line",
       "<Project>\n  <Description>a&nbsp;b</Description>\n</Project>\n", 1, "",
       "<TS> error getting token: XML syntax error on line 2: invalid character entity &nbsp;\n"},
      {"reader error in a Version being replaced: standard output",
       "<Project><PropertyGroup><Version>1\n<x></Version></PropertyGroup></Project>", 1,
       "error decoding xml: XML syntax error on line 2: element <x> closed by </Version>\r\n", ""},
      {"writer refusal: fatal logger line", "\xEF\xBB\xBF\r\n<?xml version=\"1.0\"?><Project/>", 1,
       "",
       "<TS> xml: cannot write processing instruction xml: an XML declaration must be the first "
       "token written\n"},
      {"unsupported encoding: logger line",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Project/>", 1, "",
       "<TS> error getting token: xml: encoding \"ISO-8859-1\" cannot be read; only UTF-8 is "
       "supported\n"},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    dir.write("version.yaml", kVersion);
    dir.write("app.csproj", c.project);
    auto r = runTool(dir.path(), kArgs);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, kHead + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // In the first case <Project> has been read before the bad entity is met, so this also shows
    // that no half-made output replaces the file.
    EXPECT_EQ(dir.read("app.csproj"), c.project) << c.what;
  }
}

TEST(VsTarget, PathProblems) {
  static const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* out;  // after kHead
    const char* err;
  } kCases[] = {
      {"no file named", {"--env", "vs"}, 1, "can't find vs file: ", ""},
      {"the status query fails otherwise than \"missing\", so the open is tried",
       {"--env", "vs", "--file", "plain/app.csproj"}, 1, "",
       "<TS> open plain/app.csproj: Not a directory\n"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kVersion);
    // A regular file used as a directory makes the path fail with "Not a directory" instead of "No
    // such file or directory", which is what the second case needs.
    dir.write("plain", "x");
    auto r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, std::string(kHead) + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

}  // namespace
