/*
 * Runs YAML texts through decodeVersionYaml() and compares the outcome, the message and all four
 * fields of the record. Most tests are tables of ReadCase rows handed to check(), which starts
 * from the same filled record, so a field that was left alone can be told from one that was set.
 * Long or generated inputs are built in the test bodies, and the encodings are read from data
 * files. The expected messages are exact, so they also pin line numbers and the order of the
 * entries.
 */
#include "version/yaml_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "version/yaml_tree.h"

namespace yaml {
namespace {

// The wanted record is compared after failures too, so a row must restate the starting values of
// the fields its content does not change.
struct ReadCase {
  const char* content;
  version::versionConfig want;  // decoded into 7.8.9-pre
  const char* err;              // "" when decoding succeeds
};

// No field has its default value, so a decoder that cleared a field instead of leaving it would be
// noticed.
const version::versionConfig kStart{7, 8, 9, "pre"};
// The heading and the indent of the first entry. Rows with several problems write the line break
// and indent before the later entries themselves.
const char kErrs[] = "yaml: unmarshal errors:\n  ";

// Works on a copy of kStart, so the rows do not depend on their order.
void check(const ReadCase& c) {
  version::versionConfig record = kStart;
  std::string err;
  bool ok = decodeVersionYaml(c.content, &record, &err);
  std::string wantErr = c.err;
  if (!wantErr.empty() && wantErr.compare(0, 6, "yaml: ") != 0) wantErr = kErrs + wantErr;
  EXPECT_EQ(ok, wantErr.empty()) << "content: " << c.content;
  // After a success the message text is not looked at.
  EXPECT_EQ(ok ? "" : err, wantErr) << "content: " << c.content;
  EXPECT_EQ(record.Major, c.want.Major) << "content: " << c.content;
  EXPECT_EQ(record.Minor, c.want.Minor) << "content: " << c.content;
  EXPECT_EQ(record.Patch, c.want.Patch) << "content: " << c.content;
  EXPECT_EQ(record.Prerelease, c.want.Prerelease) << "content: " << c.content;
}

// An empty plain value is null and keeps the old tag, but a quoted empty one is text and clears
// it. In the row with several documents the last one is broken, yet decoding succeeds because
// reading ends with the first. Keys match by exact case, so "Major" counts as an unknown key.
TEST(YamlReader, NotationsAndNothingToDo) {
  static const ReadCase kCases[] = {
      // no document, or a null one: the record keeps its values
      {"", kStart, ""},
      {"# only a comment\n\n", kStart, ""},
      {"---\n", kStart, ""},
      {"~\n", kStart, ""},
      {"null", kStart, ""},
      {"--- !!null\n", kStart, ""},
      // not cleared: absent keys and null values leave their fields
      {"major: 5\n", {5, 8, 9, "pre"}, ""},
      {"major: ~\nminor: null\npatch:\nprerelease: NULL\n", kStart, ""},
      {"prerelease: !!null x\n", kStart, ""},
      // any notation
      {"{patch: 3, major: 1, minor: 2, prerelease: b}", {1, 2, 3, "b"}, ""},
      {"\xef\xbb\xbfmajor: 1\r\nminor: 2\r\n", {1, 2, 9, "pre"}, ""},
      {"major: 1\rminor: 2\r", {1, 2, 9, "pre"}, ""},
      {"%YAML 1.1\n--- # c\n\"major\": 1\n'minor': 2 # c\n? patch\n: 3\n...\n",
       {1, 2, 3, "pre"},
       ""},
      {"major: 1\n---\nmajor: 2\n--- [\n", {1, 8, 9, "pre"}, ""},
      {"prerelease: >-\n  a\n  b\n", {7, 8, 9, "a b"}, ""},
      {"prerelease: \"a\\tb\\u00e9\\L\"\n", {7, 8, 9, "a\tb\xc3\xa9\xe2\x80\xa8"}, ""},
      {"prerelease: 'it''s'\n", {7, 8, 9, "it's"}, ""},
      {"prerelease: \"\"\n", {7, 8, 9, ""}, ""},
      // other keys, and keys that are not scalars, are ignored
      {"Major: 5\nbuild: [1]\n[a]: 1\n{b: 1}: 2\n~: 3\n", kStart, ""},
  };
  for (const auto& c : kCases) check(c);
}

// Numbers with a fraction are cut toward zero, so -1.9 gives -1 and +.5 gives 0. The row with
// -9.223372036854775808e18 sits exactly on -2^63, which toInt64() still accepts. "!!float 3" is
// turned into 3.0 first and then cut back to 3. The tag takes the node's own text rather than the
// resolved number, which is why 1.10 keeps its zero. The binary row decodes to the bytes 61 62 ff,
// which are stored although they are not valid UTF-8.
TEST(YamlReader, Numbers) {
  static const ReadCase kCases[] = {
      {"major: 010\nminor: 0x10\npatch: 1_000\n", {8, 16, 1000, "pre"}, ""},
      {"major: 1.9\nminor: -1.9\npatch: 1e3\n", {1, -1, 1000, "pre"}, ""},
      {"major: 09\nminor: 08\npatch: 0o17\n", {9, 8, 15, "pre"}, ""},
      {"major: 0b101\nminor: -0x10\npatch: +.5\n", {5, -16, 0, "pre"}, ""},
      {"major: 9223372036854775807\nminor: -9223372036854775808\npatch: -0\n",
       {INT64_MAX, INT64_MIN, 0, "pre"},
       ""},
      {"major: -9.223372036854775808e18\nminor: 9.2e18\npatch: .5e1\n",
       {INT64_MIN, 9200000000000000000, 5, "pre"},
       ""},
      {"major: !!int 0x10\nminor: !!float 3\npatch: !!float 2.5\n", {16, 3, 2, "pre"}, ""},
      // the tag keeps its spelling, whatever it looks like
      {"prerelease: 1.10\n", {7, 8, 9, "1.10"}, ""},
      {"prerelease: true\n", {7, 8, 9, "true"}, ""},
      {"prerelease: 010\n", {7, 8, 9, "010"}, ""},
      {"prerelease: 2021-01-07\n", {7, 8, 9, "2021-01-07"}, ""},
      {"prerelease: !!binary YWL/\n", {7, 8, 9, "ab\xff"}, ""},
  };
  for (const auto& c : kCases) check(c);
}

TEST(YamlReader, TypeErrors) {
  static const ReadCase kCases[] = {
      {"major: \"2\"\nminor: 3\npatch: 4\nprerelease: beta\n",
       {7, 3, 4, "beta"},
       "line 1: cannot unmarshal !!str `2` into int"},
      {"major: abc\n", kStart, "line 1: cannot unmarshal !!str `abc` into int"},
      // every kind of scalar, in the order of the entries; the rest applies
      {"minor: true\nmajor: 2021-01-07\npatch: yes\nprerelease: x\n",
       {7, 8, 9, "x"},
       "line 1: cannot unmarshal !!bool `true` into int\n"
       "  line 2: cannot unmarshal !!timestamp `2021-01-07` into int\n"
       "  line 3: cannot unmarshal !!str `yes` into int"},
      // out of range, infinities and not-a-number
      {"major: 9223372036854775808\nminor: 1e19\npatch: -.inf\n", kStart,
       "line 1: cannot unmarshal !!int `9223372...` into int\n"
       "  line 2: cannot unmarshal !!float `1e19` into int\n"
       "  line 3: cannot unmarshal !!float `-.inf` into int"},
      {"major: .NaN\nminor: 9223372036854775807.0\npatch: 1:30\n", kStart,
       "line 1: cannot unmarshal !!float `.NaN` into int\n"
       "  line 2: cannot unmarshal !!float `9223372...` into int\n"
       "  line 3: cannot unmarshal !!str `1:30` into int"},
      // collections, for numbers and for the tag
      {"major: [1]\nminor:\n  a: 1\nprerelease:\n- a\npatch: 4\n",
       {7, 8, 4, "pre"},
       "line 1: cannot unmarshal !!seq into int\n"
       "  line 3: cannot unmarshal !!map into int\n"
       "  line 5: cannot unmarshal !!seq into string"},
      // the value shown: quotes and escapes undone, more than 10 bytes cut to 7
      {"major: \"a\\tb\"\nminor: 'abcdefghij'\npatch: abcdefghijk\n", kStart,
       "line 1: cannot unmarshal !!str `a\tb` into int\n"
       "  line 2: cannot unmarshal !!str `abcdefghij` into int\n"
       "  line 3: cannot unmarshal !!str `abcdefg...` into int"},
      {"major: |\n  x\n  y\n", kStart, "line 1: cannot unmarshal !!str `x\ny\n` into int"},
      // explicit tags
      {"major: !!str 5\nminor: !!int x\npatch: !foo 5\nprerelease: !!binary a\n", kStart,
       "line 1: cannot unmarshal !!str `5` into int\n"
       "  line 2: cannot unmarshal !!int `x` into int\n"
       "  line 3: cannot unmarshal !foo `5` into int\n"
       "  line 4: cannot unmarshal !!binary `a` into string"},
      // a top level that is not a mapping: nothing applied
      {"abc\n", kStart, "line 1: cannot unmarshal !!str `abc` into main.versionConfig"},
      {"\n\n5\n", kStart, "line 3: cannot unmarshal !!int `5` into main.versionConfig"},
      {"- major: 1\n", kStart, "line 1: cannot unmarshal !!seq into main.versionConfig"},
      {"\"\"", kStart, "line 1: cannot unmarshal !!str `` into main.versionConfig"},
  };
  for (const auto& c : kCases) check(c);
}

TEST(YamlReader, RepeatedKeys) {
  static const ReadCase kCases[] = {
      {"major: 1\nmajor: 1\nminor: 2\npatch: 3\nprerelease: beta\n", kStart,
       "line 2: mapping key \"major\" already defined at line 1"},
      // every pair, by the earlier key and then the later one; quoting does
      // not make keys different; type errors are not reported then
      {"a: 1\nb: x\n\"a\": 2\nb: 3\n'a': 4\nmajor: abc\n", kStart,
       "line 3: mapping key \"a\" already defined at line 1\n"
       "  line 5: mapping key \"a\" already defined at line 1\n"
       "  line 4: mapping key \"b\" already defined at line 2\n"
       "  line 5: mapping key \"a\" already defined at line 3"},
      {"{\"x\\ty\": 1,\n \"x\\ty\": 2}", kStart,
       "line 2: mapping key \"x\\ty\" already defined at line 1"},
      // numbers that are equal but written differently are different keys
      {"1: a\n01: b\nmajor: 3\n", {3, 8, 9, "pre"}, ""},
  };
  for (const auto& c : kCases) check(c);
}

TEST(YamlReader, RepeatedKeysAreListedUpToALimit) {
  std::string content;
  for (int i = 0; i < 200; ++i) content += "k: 1\n";  // 19900 pairs
  version::versionConfig record = kStart;
  std::string err;
  EXPECT_FALSE(decodeVersionYaml(content, &record, &err));
  // Ends with the separator of the second entry, so the first entry is compared to its very end.
  const std::string first =
      "yaml: unmarshal errors:\n  line 2: mapping key \"k\" already defined at line 1\n  ";
  EXPECT_EQ(err.substr(0, first.size()), first);
  const std::string last = "too many repeated keys; the first 10000 are listed";
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  size_t entries = 0;
  // Each entry is preceded by a line break and two spaces, and the key k brings no line break of
  // its own, so counting separators counts entries.
  for (size_t p = err.find("\n  "); p != std::string::npos; p = err.find("\n  ", p + 1)) ++entries;
  // The extra one is the closing note that more pairs exist.
  EXPECT_EQ(entries, kMaxRepeatedKeyEntries + 1);
}

// The whole first document is parsed before a field is set, so even a valid "major: 1" ahead of
// the error has no effect. Some of these messages carry no line number, and the rows expect them
// that way.
TEST(YamlReader, SyntaxErrorsApplyNothing) {
  static const ReadCase kCases[] = {
      {"major: 1\nminor: 2\npatch: 3: 4\n", kStart,
       "yaml: line 3: mapping values are not allowed in this context"},
      {"major: 1: 2\n", kStart, "yaml: mapping values are not allowed in this context"},
      {"major: 1\nminor: [2\npatch: 3\n", kStart, "yaml: line 1: did not find expected ',' or ']'"},
      {"major: 1\nprerelease: \"abc\n", kStart, "yaml: line 2: found unexpected end of stream"},
      {"major: 1\n\tminor: 2\n", kStart,
       "yaml: line 2: found a tab character that violates indentation"},
      {"major: 1\nprerelease: a\xff\n", kStart, "yaml: invalid leading UTF-8 octet"},
      {"major: \"\\q\"\n", kStart, "yaml: found unknown escape character"},
  };
  for (const auto& c : kCases) check(c);
}

TEST(YamlReader, AliasesAreNotExpanded) {
  static const ReadCase kCases[] = {
      {"x: &n 4\ny: &t beta\nmajor: *n\nprerelease: *t\n", {4, 8, 9, "beta"}, ""},
      {"&k major: 2\n*k : 3\n", kStart, "line 2: mapping key \"major\" already defined at line 1"},
      // the line of an alias's type error is where the anchored value stands
      {"x: &s [1]\n\nmajor: *s\n", kStart, "line 1: cannot unmarshal !!seq into int"},
      {"&m {minor: *m, patch: 2}", {7, 8, 2, "pre"}, "line 1: cannot unmarshal !!map into int"},
      {"major: *nowhere\n", kStart, "yaml: found undefined alias"},
      {"major: 1\nminor: [[*nowhere]]\n", kStart, "yaml: line 2: found undefined alias"},
  };
  for (const auto& c : kCases) check(c);

  // Nine levels of ten aliases each would be a billion nodes when expanded.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    // A single digit names the level, so the loop must stop at 9.
    const char level = static_cast<char>('0' + i);
    bomb.append("a").append(1, level).append(": &a").append(1, level).append(" [");
    // Ten aliases to the level before: a1 lists *a0 ten times, a2 lists *a1, and so on up to a9.
    for (int k = 0; k < 10; ++k)
      bomb.append(k ? ", *a" : "*a").append(1, static_cast<char>(level - 1));
    bomb += "]\n";
  }
  check({(bomb + "major: *a9\npatch: 6\n").c_str(),
         {7, 8, 6, "pre"},
         "line 10: cannot unmarshal !!seq into int"});
}

TEST(YamlReader, NestingLimit) {
  // The depth counts the outer mapping as one level, so a depth of 10000 takes 9999 brackets. It
  // must be at least 1, since the unsigned subtraction would wrap at 0.
  auto nested = [](size_t depth) {
    return "major: " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "\n";
  };
  // At the limit the text still parses, and what is reported is merely a list where a number
  // belongs.
  check({nested(kMaxNestingDepth).c_str(), kStart, "line 1: cannot unmarshal !!seq into int"});
  // One level more, the last opening bracket on line 10002.
  std::string onLines = "major: 1\nminor:\n";
  // These 10000 brackets and the outer mapping make 10001 levels. The brackets stay open, as the
  // depth error comes before the end of the text is reached.
  for (size_t i = 0; i < kMaxNestingDepth; ++i) onLines += " [\n";
  // The line and the depth are written out here, so they must follow if kMaxNestingDepth changes.
  check({onLines.c_str(), kStart, "yaml: line 10002: exceeded max depth of 10000"});
}

// Real-byte fixtures: the same record in UTF-8 with a byte-order mark and
// CR LF line ends, and in UTF-16 in both byte orders with their marks.
TEST(YamlReader, Encodings) {
  for (const char* name :
       {"version_utf8_bom_crlf.yaml", "version_utf16le.yaml", "version_utf16be.yaml"}) {
    // Binary mode keeps the CR LF pairs and the UTF-16 bytes from being translated on Windows.
    std::ifstream in(std::string(QBS_TEST_DATA) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    // A string with its length is needed here rather than a ReadCase, because UTF-16 text has zero
    // bytes that would end a C string early. The extra parentheses keep the line from being read
    // as a function declaration.
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts from 0.0.0 instead of kStart, so the expected text has to come from the file.
    version::versionConfig record;
    std::string err;
    EXPECT_TRUE(decodeVersionYaml(content, &record, &err)) << name << ": " << err;
    // The tag holds U+00E9 and U+1F600; the second takes a surrogate pair in UTF-16 and must come
    // out as one four-byte character.
    EXPECT_EQ(record.SemanticString(), "1.2.3-b\xc3\xa9ta \xf0\x9f\x98\x80") << name;
  }
}

}  // namespace
}  // namespace yaml
