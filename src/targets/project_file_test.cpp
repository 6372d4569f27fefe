/*
 * Checks rewriteProjectFile from its input text to its outcome and output bytes, without touching
 * a file. A shared table of inputs runs through two tests: one compares the document or error text
 * with copyPlainRuns on and off, the other repeats the table with a null sink and with sinks that
 * refuse bytes. A last test feeds the output of one rewrite in as the input of the next, to show
 * that after the first run nothing but the version text moves.
 */
#include "targets/project_file.h"

#include <gtest/gtest.h>

#include "buffer_sink.h"

namespace targets {

namespace {

using Outcome = ProjectRewrite::Outcome;

// One row of the table; `what` serves only to name the row in a failure message. Rows are
// brace-initialised in member order, so a new member must go at the end or every row has to
// change.
struct Case {
  const char* what;
  std::string input;
  Outcome outcome;
  std::string expected;  // the document for kDone, else the error text
};

// Both tests below walk this table, and both pass "1.2.3" as the version, so a replaced element
// must show exactly that text and one left alone must carry something else. Expected documents are
// in the writer's form, not the input's: CR LF becomes LF, and an empty-element tag such as <P/>
// comes out as <P></P>.
const Case kCases[] = {
    {"a CR LF project: only line ends and the version change",
     "<Project Sdk=\"Microsoft.NET.Sdk\">\r\n  <PropertyGroup>\r\n    <Version>1.0.0</Version>\r\n"
     "  </PropertyGroup>\r\n</Project>\r\n",
     Outcome::kDone,
     "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <PropertyGroup>\n    <Version>1.2.3</Version>\n"
     "  </PropertyGroup>\n</Project>\n"},
    {"any depth below a group; attributes kept, content dropped",
     "<P><PropertyGroup><X><Version a=\"1\"><!--c--><b/>1.0<?p?></Version></X></PropertyGroup></P>",
     Outcome::kDone,
     "<P><PropertyGroup><X><Version a=\"1\">1.2.3</Version></X></PropertyGroup></P>"},
    {"the flag is a switch: an inner group's end clears it",
     "<P><PropertyGroup><PropertyGroup></PropertyGroup><Version>1</Version></PropertyGroup>"
     "<PropertyGroup><Version>2</Version></PropertyGroup></P>",
     Outcome::kDone,
     "<P><PropertyGroup><PropertyGroup></PropertyGroup><Version>1</Version></PropertyGroup>"
     "<PropertyGroup><Version>1.2.3</Version></PropertyGroup></P>"},
    {"a group inside a replaced Version leaves the flag as it was",
     "<P><PropertyGroup><Version><PropertyGroup/></Version><Version/></PropertyGroup>"
     "<Version>x</Version></P>",
     Outcome::kDone,
     "<P><PropertyGroup><Version>1.2.3</Version><Version>1.2.3</Version></PropertyGroup>"
     "<Version>x</Version></P>"},
    {"a Version inside a Version is dropped with the content",
     "<PropertyGroup><Version><Version>9</Version></Version></PropertyGroup>", Outcome::kDone,
     "<PropertyGroup><Version>1.2.3</Version></PropertyGroup>"},
    {"local names only, exact case; prefixes and namespaces do not matter",
     "<m:PropertyGroup xmlns:m=\"M\"><q:Version>1</q:Version><version>2</version>"
     "</m:PropertyGroup>",
     Outcome::kDone,
     "<PropertyGroup xmlns=\"M\" xmlns:m=\"M\"><Version xmlns=\"q\">1.2.3</Version>"
     "<version xmlns=\"\">2</version></PropertyGroup>"},
    {"Version elements outside groups and Version attributes are copied",
     "<P Version=\"1\"><Version>1</Version><PropertyGroup Version=\"2\"/><Version>3</Version></P>",
     Outcome::kDone,
     "<P Version=\"1\"><Version>1</Version><PropertyGroup Version=\"2\"></PropertyGroup>"
     "<Version>3</Version></P>"},
    {"an empty file stays empty", "", Outcome::kDone, ""},
    {"a reader error while copying",
     "<P>\n<PropertyGroup>&nbsp;</PropertyGroup></P>", Outcome::kReadError,
     "XML syntax error on line 2: invalid character entity &nbsp;"},
    {"a reader error inside a Version being replaced",
     "<P><PropertyGroup><Version>1.0.0</version></PropertyGroup></P>", Outcome::kVersionError,
     "XML syntax error on line 1: element <Version> closed by </version>"},
    {"the input ends inside a Version being replaced",
     "<P><PropertyGroup><Version>1.0.0\n", Outcome::kVersionError,
     "XML syntax error on line 2: unexpected EOF"},
    {"a byte-order mark stays in front of the declaration after it",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<P><PropertyGroup><Version/>"
     "</PropertyGroup></P>",
     Outcome::kDone,
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<P><PropertyGroup>"
     "<Version>1.2.3</Version></PropertyGroup></P>"},
    {"a byte-order mark without a declaration", "\xEF\xBB\xBF<P/>", Outcome::kDone,
     "\xEF\xBB\xBF<P></P>"},
    {"a file of nothing but a byte-order mark", "\xEF\xBB\xBF", Outcome::kDone, "\xEF\xBB\xBF"},
    {"only the first mark is a signature: a second one is text before the declaration",
     "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\"?><P/>", Outcome::kRefused,
     "xml: cannot write processing instruction xml: an XML declaration must be the first "
     "token written"},
    {"whitespace between the mark and the declaration is still refused",
     "\xEF\xBB\xBF\r\n<?xml version=\"1.0\"?><P/>", Outcome::kRefused,
     "xml: cannot write processing instruction xml: an XML declaration must be the first "
     "token written"},
    {"so is a comment before the declaration, with or without a mark",
     "\xEF\xBB\xBF<!--c--><?xml version=\"1.0\"?><P/>", Outcome::kRefused,
     "xml: cannot write processing instruction xml: an XML declaration must be the first "
     "token written"},
    {"the mark does not count as a line: errors keep their line numbers",
     "\xEF\xBB\xBF<P>\n&nbsp;</P>", Outcome::kReadError,
     "XML syntax error on line 2: invalid character entity &nbsp;"},
};

// Copying plain stretches or not, the rewrite gives the same result.
TEST(ProjectFileTest, Rewrite) {
  for (bool copy : {true, false}) {
    for (const Case& c : kCases) {
      // A new sink for each run, so that the view compared below holds the output of this case
      // alone.
      testing_util::BufferSink out;
      ProjectRewrite r = rewriteProjectFile(c.input, "1.2.3", &out, {.copyPlainRuns = copy});
      EXPECT_EQ(r.outcome, c.outcome) << c.what << " copy " << copy;
      // Only one of the two results is compared. When a failure is expected, the partial document
      // in `out` is ignored and the error text is checked instead.
      EXPECT_EQ(c.outcome == Outcome::kDone ? std::string(out.view()) : r.error, c.expected)
          << c.what << " copy " << copy;
    }
  }
}

// A sink that takes `room` bytes and then refuses everything.
class RefusingSink final : public support::ByteSink {
 public:
  explicit RefusingSink(size_t room) : room_(room) {}
  bool write(std::string_view bytes) override {
    // A piece is taken whole or not at all. The test must come before the subtraction, since room_
    // is unsigned and would wrap. With room 0 every non-empty piece is refused, while an empty one
    // still passes.
    if (bytes.size() > room_) return false;
    room_ -= bytes.size();
    return true;
  }

 private:
  size_t room_;
};

// Where the output cannot be written (no sink, or one that refuses at once
// or part way), the rewrite still runs to its end: the outcome and the
// error are the document's, as with a sink that takes everything.
TEST(ProjectFileTest, OutcomeDoesNotDependOnTheSink) {
  for (const Case& c : kCases) {
    testing_util::BufferSink whole;
    // The reference run, made with the default options; its output size also sets the room of the
    // half-way sink.
    const ProjectRewrite want = rewriteProjectFile(c.input, "1.2.3", &whole);
    // Made anew for each case because a run uses up the room. For the mark followed by <P/>, the
    // whole output is 10 bytes, so `some` has room for 5: it takes the 3-byte mark, and the 7
    // bytes after it cannot all fit in the remaining 2. For a file of the mark alone the room is
    // 1, so the mark itself is refused.
    RefusingSink none(0), some(whole.size() / 2);
    support::ByteSink* const sinks[] = {nullptr, &none, &some};
    for (support::ByteSink* sink : sinks) {
      const ProjectRewrite got = rewriteProjectFile(c.input, "1.2.3", sink);
      EXPECT_EQ(got.outcome, want.outcome) << c.what;
      // The error is empty for a finished rewrite, so this also shows that a refusing sink leaves
      // no error text behind.
      EXPECT_EQ(got.error, want.error) << c.what;
    }
  }
}

// The first run may change line ends, escapes and attribute order, so the later outputs are
// compared with its output, not with `project`.
TEST(ProjectFileTest, SecondRunChangesOnlyTheVersion) {
  // As Visual Studio writes an old-style project: mark, declaration, CR LF.
  const std::string project =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<Project ToolsVersion=\"15.0\" xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\""
      " xmlns:x=\"urn:extra\">\r\n"
      "\t<PropertyGroup Condition=\" '$(Configuration)' == 'Debug' \">\r\n"
      "\t\t<Version>1.0.0</Version>\r\n"
      "\t\t<Notes><![CDATA[a < b]]> &amp; \"c\"</Notes>\r\n"
      "\t</PropertyGroup>\r\n"
      "\t<ItemGroup x:tag=\"1\"><Compile Include=\"a.cs\" y:z=\"2\"/></ItemGroup>\r\n"
      "</Project>\r\n";
  // Each run has its own sink, because the input of a later run is a view into an earlier sink,
  // which must stay unchanged while it is read.
  testing_util::BufferSink first, again, other, back;
  // Outcomes are asserted, not just expected: a failed run leaves a partial document, which would
  // make the runs fed from it meaningless.
  ASSERT_EQ(rewriteProjectFile(project, "1.2.3", &first).outcome, Outcome::kDone);
  ASSERT_EQ(rewriteProjectFile(first.view(), "1.2.3", &again).outcome, Outcome::kDone);
  EXPECT_EQ(again.view(), first.view());
  ASSERT_EQ(rewriteProjectFile(first.view(), "10.20.30", &other).outcome, Outcome::kDone);
  ASSERT_EQ(rewriteProjectFile(other.view(), "1.2.3", &back).outcome, Outcome::kDone);
  // Going to 10.20.30 and back restores every byte, although the two version texts differ in
  // length.
  EXPECT_EQ(back.view(), first.view());
  const std::string stamped(other.view());
  // The expected start stops after "xmlns=" because the writer puts the namespace declaration
  // ahead of ToolsVersion, which comes first in the input.
  const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Project xmlns=";
  EXPECT_EQ(stamped.substr(0, head.size()), head);
  // The two tabs that indent the element are character data, which the writer puts out as &#x9;
  // references.
  EXPECT_NE(stamped.find("&#x9;&#x9;<Version>10.20.30</Version>"), std::string::npos);
  // One declaration of the default namespace, on the root.
  EXPECT_EQ(stamped.find("xmlns=\"http"), stamped.rfind("xmlns=\"http"));
}

}  // namespace

}  // namespace targets
