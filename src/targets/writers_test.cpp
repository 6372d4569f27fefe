// The seven target writers run against an in-memory console and file system:
// for each main path and each failure, what is printed on which stream, the
// outcome (written or not, all done or not, fatal or not: the run's save
// decision and status follow from it), and what the target file holds
// afterwards (a failure leaves it as it was).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_io.h"
#include "targets/targets.h"

namespace targets {

namespace {

using platform::FileStep;
using testing_util::FakeConsole;
using testing_util::FakeFiles;

using Writer = TargetWriter*;

// Stands in before and after for a file that does not exist. The comparison with it is by text, so
// no case can use a target whose real content is this string.
constexpr const char* kMissing = "<missing>";

// The cases fill this aggregate by position, and several neighbours are plain strings, so swapping
// two of them, such as out and err, still compiles and only shows up as a failing expectation.
struct WriterCase {
  // Labels the case in failure output through SCOPED_TRACE, since the cases of one test share the
  // same EXPECT lines.
  const char* what;
  Writer writer;
  // Both the key of the target in the fake file system and the path handed to the writer, so it
  // also appears inside the expected error texts.
  std::string file;
  // Its form depends on the writer: key paths such as "a/b,c" for SetGoResVersion, the defined
  // name for SetInnoSetupVersion, "INDEX,TEMPLATE" for SetTxtVersion. The npm and Visual Studio
  // cases leave it empty.
  std::string prop;
  // For a case that expects a write, this must differ from the stamped result: runCases takes
  // changed content as the proof of a write, so a target that already held the new version would
  // fail its check.
  std::string before;                     // the target's content, or kMissing
  std::function<void(FakeFiles&)> setup;  // faults and odd paths; may be empty
  TargetOutcome outcome;
  // Compared exactly, including whether the last message ends in a newline; many of the failure
  // messages have none.
  std::string out;
  // Logged lines are expected with "<TS> " in front and exactly one newline at the end, whether or
  // not the writer passed one: SetVisualStudioVersion logs the open error without a newline and
  // the token error with one.
  std::string err;
  std::string after;  // the target's content afterwards, or kMissing
};

// The step chooses the verb of the error text: kOpen gives "open package.json: ...", kRead gives
// "read setup.iss: ...".
std::function<void(FakeFiles&)> readFails(const std::string& path, FileStep step,
                                          const char* description) {
  // The capture copies the path string, so the returned function may outlive the argument. Of
  // description only the pointer is copied, so pass a string literal or other text that lives as
  // long as the case.
  return [=](FakeFiles& f) { f.failRead(path, step, description); };
}

// For faults that strike before the new content is in place, up to and including the rename
// itself. Cases using it expect the old content afterwards, or still no file, and an outcome that
// is not written.
std::function<void(FakeFiles&)> writeFails(const std::string& path, FileStep step,
                                           const char* description) {
  return [=](FakeFiles& f) { f.failWrite(path, step, description); };
}

// For faults that come once the rename has taken effect. The writer sees an error although the new
// content is already in place, so these cases expect the stamped text together with
// kStampedInPart. A kFsync here is the flush of the directory, while in writeFails it is that of
// the file.
std::function<void(FakeFiles&)> failsAfterRename(const std::string& path, FileStep step,
                                                 const char* description) {
  return [=](FakeFiles& f) { f.failAfterRename(path, step, description); };
}

// The path gets no entry among the files, so such a case uses kMissing for before and after. The
// writer still finds something there: its missing-file check passes and the error comes from
// reading.
std::function<void(FakeFiles&)> isDirectory(const std::string& path) {
  return [=](FakeFiles& f) { f.directories.insert(path); };
}

// Each case gets its own console and file system, so neither output nor injected faults leak into
// the next one. The checks are EXPECTs, so one wrong field does not hide the others or stop the
// later cases.
void runCases(const std::vector<WriterCase>& cases) {
  // The prerelease part is set so that the two forms of the version can be told apart: the text
  // line, template and Visual Studio cases want 1.2.3, while the npm, go-winres and Inno Setup
  // cases want 1.2.3-beta.
  const version::versionConfig version{1, 2, 3, "beta"};
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console;
    FakeFiles files;
    if (c.before != kMissing) files.files[c.file] = c.before;
    // Most cases pass {} here, and calling an empty std::function throws, hence the test.
    if (c.setup) c.setup(files);
    TargetOutcome outcome = c.writer(TargetRequest{c.file, c.prop, version}, console, files);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, c.err);
    // Looked up with find because operator[] would add an empty entry and make a missing file look
    // like an empty one.
    auto found = files.files.find(c.file);
    const std::string after = found == files.files.end() ? std::string(kMissing) : found->second;
    EXPECT_EQ(after, c.after);
    // The run saves the version file only after a written target: a writer
    // must never claim a write that did not happen, nor hide one.
    EXPECT_EQ(outcome.written, after != c.before);
  }
}

// The cases follow the stages at which a stamp can stop: finding the file, reading, parsing,
// finding the version member, then the steps of writing. Only the last one fails after the rename
// and so keeps the new content.
TEST(Writers, Npm) {
  const std::string head = "changing npm version\n";
  // The version stands before the name and there are spaces after the colons, so the stamped text
  // shows that neither the member order nor the spacing of the source is kept.
  const std::string manifest = R"({"version": "0.0.0", "name": "a"})";
  const std::string stamped = R"({"name":"a","version":"1.2.3-beta"})";
  runCases({
      {"stamped in compact form", SetNpmVersion, "package.json", "", manifest, {}, kStamped, head, "",
       stamped},
      {"missing file", SetNpmVersion, "package.json", "", kMissing, {}, kNotWritten,
       head + "can't find npm file: package.json", "", kMissing},
      {"unreadable", SetNpmVersion, "package.json", "", manifest,
       readFails("package.json", FileStep::kOpen, "Permission denied"), kNotWritten,
       head + "failed opening file: open package.json: Permission denied", "", manifest},
      {"not JSON", SetNpmVersion, "package.json", "", "{", {}, kNotWritten,
       head + "failed unmarshall json: unexpected end of JSON input", "", "{"},
      {"no version member", SetNpmVersion, "package.json", "", R"({"name":"a"})", {}, kNotWritten,
       head + "version field not present\n", "", R"({"name":"a"})"},
      {"cannot be opened for writing", SetNpmVersion, "package.json", "", manifest,
       writeFails("package.json", FileStep::kOpen, "Permission denied"), kNotWritten,
       head + "failed writing json: open package.json: Permission denied", "", manifest},
      {"write fails", SetNpmVersion, "package.json", "", manifest,
       writeFails("package.json", FileStep::kWrite, "No space left on device"), kNotWritten,
       head + "failed writing json: write package.json: No space left on device", "", manifest},
      {"flush fails", SetNpmVersion, "package.json", "", manifest,
       writeFails("package.json", FileStep::kFsync, "Input/output error"), kNotWritten,
       head + "failed writing json: fsync package.json: Input/output error", "", manifest},
      {"the directory's flush fails after the rename: stamped", SetNpmVersion, "package.json", "",
       manifest, failsAfterRename("package.json", FileStep::kFsync, "Input/output error"), kStampedInPart,
       head + "failed writing json: fsync package.json: Input/output error", "", stamped},
  });
}

// In the property, commas separate paths and slashes separate the keys within one path.
TEST(Writers, GoRes) {
  const std::string head = "changing go-winres version\n";
  // Here c is a string, not an object, so a path such as c/d cannot be followed through it; c also
  // stands before a, which the output reverses.
  const std::string doc = R"({"c":"0","a":{"b":"0"}})";
  // One newline is printed per stamped path: "a/b,c" gives two. With "a/x,c/d,c", x is not in a,
  // and c has nothing below it, so two messages name the keys x and c; then the last path is
  // stamped and adds one newline. One path out of three done makes the outcome kStampedInPart.
  runCases({
      {"every path stamped", SetGoResVersion, "winres.json", "a/b,c", doc, {}, kStamped,
       head + "\n\n", "", R"({"a":{"b":"1.2.3-beta"},"c":"1.2.3-beta"})"},
      {"a path that cannot be followed is skipped", SetGoResVersion, "winres.json", "a/x,c/d,c",
       doc, {}, kStampedInPart,
       head + "can't find key x for property a/x\ncan't find key c for property c/d\n\n", "",
       R"({"a":{"b":"0"},"c":"1.2.3-beta"})"},
      {"no property", SetGoResVersion, "winres.json", "", doc, {}, kNotWritten,
       head + "no property found\n", "", doc},
      {"missing file", SetGoResVersion, "winres.json", "a/b", kMissing, {}, kNotWritten,
       head + "can't find gores file: winres.json", "", kMissing},
      {"write fails", SetGoResVersion, "winres.json", "a/b", doc,
       writeFails("winres.json", FileStep::kRename, "Input/output error"), kNotWritten,
       head + "\nfailed writing json: rename winres.json: Input/output error", "", doc},
  });
}

// The outcomes differ by stage: failing to open the file for reading is fatal, failing to open it
// for writing is not. In the latter case the rewrite runs without a sink, and the saved open error
// is printed only once the document has proved sound.
TEST(Writers, VisualStudio) {
  const std::string head = "changing visual studio assmbly version\n";
  const std::string project =
      "<Project><PropertyGroup><Version>0.0.0</Version></PropertyGroup></Project>";
  const std::string stamped =
      "<Project><PropertyGroup><Version>1.2.3</Version></PropertyGroup></Project>";
  // XML predefines no nbsp entity, so the reader stops there. The entity sits on the second line
  // so that the line number in the message is checked too.
  const std::string badEntity = "<Project>\n  <Description>a&nbsp;b</Description>\n</Project>\n";
  const std::string badVersion =
      "<Project><PropertyGroup><Version>1\n<x></Version></PropertyGroup></Project>";
  // A byte order mark and a line break come before the XML declaration, so it is no longer the
  // first token written and the rewrite is refused, which is fatal.
  const std::string lateDeclaration = "\xEF\xBB\xBF\r\n<?xml version=\"1.0\"?><Project/>";
  runCases({
      {"stamped", SetVisualStudioVersion, "app.csproj", "", project, {}, kStamped, head, "", stamped},
      {"missing file", SetVisualStudioVersion, "app.csproj", "", kMissing, {}, kNotWritten,
       head + "can't find vs file: app.csproj", "", kMissing},
      {"cannot be opened: fatal", SetVisualStudioVersion, "app.csproj", "", project,
       readFails("app.csproj", FileStep::kOpen, "Permission denied"), kFatal, head,
       "<TS> open app.csproj: Permission denied\n", project},
      {"a directory: a reading error", SetVisualStudioVersion, "app.csproj", "", kMissing,
       isDirectory("app.csproj"), kNotWritten, head,
       "<TS> error getting token: read app.csproj: Is a directory\n", kMissing},
      {"reader error while copying", SetVisualStudioVersion, "app.csproj", "", badEntity, {}, kNotWritten,
       head, "<TS> error getting token: XML syntax error on line 2: invalid character entity &nbsp;\n",
       badEntity},
      {"reader error in a Version", SetVisualStudioVersion, "app.csproj", "", badVersion, {}, kNotWritten,
       head + "error decoding xml: XML syntax error on line 2: element <x> closed by </Version>\r\n",
       "", badVersion},
      {"writer refusal: fatal", SetVisualStudioVersion, "app.csproj", "", lateDeclaration, {},
       kFatal, head,
       "<TS> xml: cannot write processing instruction xml: an XML declaration must be the first "
       "token written\n",
       lateDeclaration},
      {"write fails", SetVisualStudioVersion, "app.csproj", "", project,
       writeFails("app.csproj", FileStep::kRename, "Input/output error"), kNotWritten,
       head + "failed writing xml: rename app.csproj: Input/output error", "", project},
      {"cannot be opened for writing", SetVisualStudioVersion, "app.csproj", "", project,
       writeFails("app.csproj", FileStep::kOpen, "Read-only file system"), kNotWritten,
       head + "failed writing xml: open app.csproj: Read-only file system", "", project},
      {"a write fails while the document streams out", SetVisualStudioVersion, "app.csproj", "",
       project, writeFails("app.csproj", FileStep::kWrite, "No space left on device"),
       kNotWritten, head + "failed writing xml: write app.csproj: No space left on device", "",
       project},
      // The document is rewritten to its end whatever the writing does, so
      // its own faults are reported first, fatal ones as fatal.
      {"a reader error comes before an unwritable file", SetVisualStudioVersion, "app.csproj", "",
       badEntity, writeFails("app.csproj", FileStep::kOpen, "Permission denied"),
       kNotWritten, head,
       "<TS> error getting token: XML syntax error on line 2: invalid character entity &nbsp;\n",
       badEntity},
      {"a writer refusal comes before an unwritable file", SetVisualStudioVersion, "app.csproj",
       "", lateDeclaration, writeFails("app.csproj", FileStep::kOpen, "Read-only file system"),
       kFatal, head,
       "<TS> xml: cannot write processing instruction xml: an XML declaration must be the first "
       "token written\n",
       lateDeclaration},
  });
}

// Unlike the npm writer, this one treats a target that cannot be opened for writing as fatal and
// logs it; a later flush failure is an ordinary message on standard output.
TEST(Writers, InnoSetup) {
  const std::string head = "changing inno setup version\n";
  const std::string script = "#define AppVersion \"0.0.0\"\n";
  // Besides the new value, a comment line is put on top and the line ending changes from "\n" to
  // "\r\n".
  const std::string stamped =
      ";version number set by Quillbrookstamp.\r\n#define AppVersion \"1.2.3-beta\"\r\n";
  runCases({
      {"stamped", SetInnoSetupVersion, "setup.iss", "AppVersion", script, {}, kStamped, head, "",
       stamped},
      {"no property", SetInnoSetupVersion, "setup.iss", "", script, {}, kNotWritten,
       head + "property not set.\n", "", script},
      {"missing file", SetInnoSetupVersion, "setup.iss", "AppVersion", kMissing, {}, kNotWritten,
       head + "can't find inno setup file: setup.iss", "", kMissing},
      {"unreadable", SetInnoSetupVersion, "setup.iss", "AppVersion", script,
       readFails("setup.iss", FileStep::kRead, "Input/output error"), kNotWritten,
       head + "failed opening file: read setup.iss: Input/output error", "", script},
      {"cannot be opened for writing: fatal", SetInnoSetupVersion, "setup.iss", "AppVersion",
       script, writeFails("setup.iss", FileStep::kOpen, "Permission denied"), kFatal, head,
       "<TS> failed creating file: open setup.iss: Permission denied\n", script},
      {"flush fails", SetInnoSetupVersion, "setup.iss", "AppVersion", script,
       writeFails("setup.iss", FileStep::kFsync, "Input/output error"), kNotWritten,
       head + "failed writing iss file: fsync setup.iss: Input/output error", "", script},
      {"closing fails after the rename: stamped", SetInnoSetupVersion, "setup.iss", "AppVersion",
       script, failsAfterRename("setup.iss", FileStep::kClose, "Input/output error"), kStampedInPart,
       head + "failed writing iss file: close setup.iss: Input/output error", "", stamped},
  });
}

// The writer parses the index before it echoes the property, so the bad index case has no echo
// while the missing template case does. The echo also precedes reading the file, which is why the
// missing file case shows it.
TEST(Writers, TextLine) {
  const std::string head = "changing txt version\n";
  // Lines count from 0, and the text after the last newline is a line as well, here an empty one:
  // this is four lines, 0 to 3. Index 1 replaces "two", and index 3 puts text after the final
  // newline without adding another.
  const std::string text = "one\ntwo\nthree\n";
  runCases({
      {"line replaced", SetTxtVersion, "notes.txt", "1,v=%s", text, {}, kStamped,
       head + "1,v=%s\n", "", "one\nv=1.2.3\nthree\n"},
      {"a second comma ends the template", SetTxtVersion, "notes.txt", "3,[%s],rest", text, {},
       kStamped, head + "3,[%s],rest\n", "", "one\ntwo\nthree\n[1.2.3]"},
      {"no property", SetTxtVersion, "notes.txt", "", text, {}, kNotWritten,
       head + "no property found\n", "", text},
      {"bad index", SetTxtVersion, "notes.txt", "x,%s", text, {}, kNotWritten,
       head + "ParseInt: parsing \"x\": invalid syntax\n", "", text},
      {"no template", SetTxtVersion, "notes.txt", "1", text, {}, kNotWritten,
       head + "1\nno template found in property \"1\"\n", "", text},
      {"out of range", SetTxtVersion, "notes.txt", "9,%s", text, {}, kNotWritten,
       head + "9,%s\nline 9 is out of range: the file has 4 lines\n", "", text},
      {"missing file", SetTxtVersion, "notes.txt", "1,%s", kMissing, {}, kNotWritten,
       head + "1,%s\nopen notes.txt: No such file or directory\n", "", kMissing},
      {"cannot be opened for writing: a plain line", SetTxtVersion, "notes.txt", "1,%s", text,
       writeFails("notes.txt", FileStep::kOpen, "Permission denied"), kNotWritten,
       head + "1,%s\nopen notes.txt: Permission denied\n", "", text},
      {"write fails", SetTxtVersion, "notes.txt", "1,%s", text,
       writeFails("notes.txt", FileStep::kWrite, "No space left on device"), kNotWritten,
       head + "1,%s\nfailed writing txt file: write notes.txt: No space left on device", "", text},
  });
}

TEST(Writers, TemplateFileAndVersionDocument) {
  // The property holds a backslash and a letter, not control characters; the writer turns them
  // into a real "\r\n" both in the echo and in the file. The version document cases start from
  // "old", which is not JSON, and the first still succeeds because the whole content is replaced.
  runCases({
      {"template written with escapes", SetInoVersion, "version.h", "#define V \"%s\"\\r\\n",
       kMissing, {}, kStamped, "changing ino version\n#define V \"%s\"\r\n\n", "",
       "#define V \"1.2.3\"\r\n"},
      {"template: no property", SetInoVersion, "version.h", "", "old", {}, kNotWritten,
       "changing ino version\nno property found\n", "", "old"},
      {"template: write fails", SetInoVersion, "version.h", "%s", "old",
       writeFails("version.h", FileStep::kRename, "Input/output error"), kNotWritten,
       "changing ino version\n%s\nfailed writing json: rename version.h: Input/output error", "",
       "old"},
      {"template: a missing file whose write fails is not made", SetInoVersion, "version.h", "%s",
       kMissing, writeFails("version.h", FileStep::kWrite, "No space left on device"), kNotWritten,
       "changing ino version\n%s\nfailed writing json: write version.h: No space left on device",
       "", kMissing},
      {"version document", SetGoVersion, "v.json", "", "old", {}, kStamped, "changing go version\n",
       "", R"({"Major":1,"Minor":2,"Patch":3,"Special":"beta"})"},
      {"version document: write fails", SetGoVersion, "v.json", "", "old",
       writeFails("v.json", FileStep::kOpen, "Permission denied"), kNotWritten,
       "changing go version\nfailed writing json: open v.json: Permission denied", "", "old"},
  });
}

}  // namespace

}  // namespace targets
