#include "targets/inno_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DefineNameOf, SecondBlankSeparatedPiece) {
  static const struct {
    const char* line;
    const char* name;  // nullptr: not a define line with a name
  } kCases[] = {
      {"#define MyAppVersion \"1.0\"", "MyAppVersion"},
      {"#define MyAppVersion", "MyAppVersion"},
      {"#define MyAppVersion\t\"1.0\"", "MyAppVersion\t\"1.0\""},  // only blanks cut
      {"#define  MyAppVersion \"1.0\"", ""},                       // two blanks
      {"#define ", ""},
      {"#defined Name 1", "Name"},           // first word only begins with #define
      {"#define\tName \"1.0\"", "\"1.0\""},  // the first blank comes after the tab
      {"#define", nullptr},                  // no blank: no name
      {"#define\tName", nullptr},
      {" #define Name \"1.0\"", nullptr},  // not at the first byte
      {"\t#define Name", nullptr},
      {"; #define Name", nullptr},
      {"#DEFINE Name \"1.0\"", nullptr},  // the keyword is case-sensitive
      {"", nullptr},
  };
  for (const auto& c : kCases) {
    std::string_view name;
    const bool ok = inno::defineNameOf(c.line, &name);
    EXPECT_EQ(ok, c.name != nullptr) << c.line;
    if (ok && c.name) {
      EXPECT_EQ(name, c.name) << c.line;
    }
  }
}

constexpr const char* kMarker = ";version number set by Quillbrookstamp.\r\n";

TEST(StampInnoScript, RewritesMatchesAndInsertsOtherwise) {
  static const struct {
    const char* script;
    const char* name;
    std::string want;
  } kCases[] = {
      // Unicode letters fold too: Σ, σ and final ς are one letter.
      {"#define \xcf\x82"
       "ETUP_VER \"1\"\n",
       "\xce\xa3"
       "etup_ver",
       std::string(kMarker) + "#define \xce\xa3"
                              "etup_ver \"1.2.3\"\r\n"},
      {"#define KELVIN 1\r\n",
       "\xe2\x84\xaa"
       "elvin",
       std::string(kMarker) + "#define \xe2\x84\xaa"
                              "elvin \"1.2.3\"\r\n"},
      // "#defined" counts; a tab after the keyword leaves no name to match.
      {"#defined V x\r\n#define\tV x\r\n", "v",
       std::string(kMarker) + "#define v \"1.2.3\"\r\n#define\tV x\r\n"},
      // A CR inside a line stays; a marker with a CR before its own CR LF is
      // not the marker and stays as well.
      {"a\rb\r\n;version number set by Quillbrookstamp.\r\r\n", "V",
       std::string(kMarker) + "#define V \"1.2.3\"\r\na\rb\r\n"
                              ";version number set by Quillbrookstamp.\r\r\n"},
      // Lines that already end in CR LF come out as they are, around lines
      // that change: a define, a bare LF, a marker, a last line without end.
      {"a\r\n#define V 0\nb\r\n;version number set by Quillbrookstamp.\r\nc\r\r\n\r\nd\r", "V",
       "a\r\n" + std::string(kMarker) + "#define V \"1.2.3\"\r\nb\r\nc\r\r\n\r\nd\r\n"},
      // A marker before an unrelated define is dropped; the new one goes on top.
      {";version number set by Quillbrookstamp.\n#define Other 1\n", "V",
       std::string(kMarker) + "#define V \"1.2.3\"\r\n#define Other 1\r\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(inno::stampInnoScript(c.script, c.name, "1.2.3"), c.want)
        << testing::PrintToString(c.script);
  }
}

TEST(StampInnoScript, SecondRunOnlyChangesTheVersion) {
  const std::string script =
      "#define AppName \"Demo\"\n#define AppVersion \"0.1\"\n\n[Setup]\nVersion={#AppVersion}";
  const std::string once = inno::stampInnoScript(script, "appversion", "1.0.0-rc.1");
  const std::string twice = inno::stampInnoScript(once, "appversion", "1.0.1");
  EXPECT_EQ(twice, "#define AppName \"Demo\"\r\n" + std::string(kMarker) +
                       "#define appversion \"1.0.1\"\r\n\r\n[Setup]\r\nVersion={#AppVersion}\r\n");
  EXPECT_EQ(inno::stampInnoScript(twice, "appversion", "1.0.1"), twice);
}

// A UTF-8 byte-order mark is the script's signature: it stays the first
// three bytes and the first line begins after it.
TEST(StampInnoScript, ByteOrderMarkStaysInFront) {
  const std::string bom = "\xEF\xBB\xBF";
  static const struct {
    const char* what;
    std::string script;
    std::string want;
  } kCases[] = {
      {"a define on the first line is found and rewritten in place",
       bom + "#define V \"0\"\r\n[Setup]\r\n",
       bom + kMarker + "#define V \"1.2.3\"\r\n[Setup]\r\n"},
      {"an old marker on the first line is dropped", bom + kMarker + "#define V \"0\"\r\n",
       bom + kMarker + "#define V \"1.2.3\"\r\n"},
      {"no define: the new one goes after the mark", bom + "[Setup]\n",
       bom + kMarker + "#define V \"1.2.3\"\r\n[Setup]\r\n"},
      {"nothing but the mark", bom, bom + kMarker + "#define V \"1.2.3\"\r\n"},
      {"a mark that is not at the start is text: that line is no define",
       "\r\n" + bom + "#define V 0\r\n",
       kMarker + std::string("#define V \"1.2.3\"\r\n\r\n") + bom + "#define V 0\r\n"},
  };
  for (const auto& c : kCases) {
    const std::string once = inno::stampInnoScript(c.script, "V", "1.2.3");
    EXPECT_EQ(once, c.want) << c.what;
    EXPECT_EQ(inno::stampInnoScript(once, "V", "1.2.3"), once) << c.what << ": second run";
  }
}

TEST(StampInnoScript, LongLinesComeBackWhole) {
  const std::string longLine(200000, 'x');
  EXPECT_EQ(inno::stampInnoScript("#define V 1\n" + longLine, "V", "2"),
            std::string(kMarker) + "#define V \"2\"\r\n" + longLine + "\r\n");
}

// The new script goes out in pieces: runs of unchanged lines straight from
// the script, changed lines gathered in blocks. On a script much larger
// than a block, with lines of every kind and size mixed, the sink gets the
// same bytes in the same order as a line-by-line build of the result.
TEST(WriteStampedInnoScript, LargeScriptsComeOutWholeAndInOrder) {
  std::string script, want;
  for (int i = 0; i < 40000; ++i) {
    std::string line(static_cast<size_t>(i * 7 % 61), static_cast<char>('a' + i % 26));
    if (i % 9000 == 0) line = std::string(70000 + i, 'L');  // longer than a block
    if (i == 25000) {
      script += "#define V \"0\"\n";
      want += std::string(kMarker) + "#define V \"1.2.3\"\r\n";
      continue;
    }
    script += line + (i % 3 == 0 ? "\n" : "\r\n");  // every third line changes
    want += line + "\r\n";
  }
  std::string got;
  support::StringSink sink(&got);
  EXPECT_TRUE(inno::writeStampedInnoScript(script, "V", "1.2.3", &sink));
  EXPECT_EQ(got, want);
}

TEST(WriteStampedInnoScript, ARefusedWriteIsReported) {
  struct Refusing final : support::ByteSink {
    bool write(std::string_view) override { return false; }
  } refusing;
  EXPECT_FALSE(inno::writeStampedInnoScript("#define V 1\r\n", "V", "2", &refusing));
}

}  // namespace
