/*
 * Pins the exact bytes that encodeVersionYaml writes for a version record, so a change in spacing,
 * quoting or block layout shows up as a string mismatch. Whole records are compared first; after
 * that tagPart varies the prerelease tag alone, checks and strips the fixed head, and hands back
 * the rest for comparison with the expected spelling. The checks are EXPECT macros, so a wrong row
 * is reported and the remaining rows still run.
 */
#include "version/yaml_writer.h"

#include <gtest/gtest.h>

namespace yaml {
namespace {

TEST(YamlWriter, WholeFile) {
  static const struct {
    version::versionConfig record;
    const char* file;
  } kCases[] = {
      {{0, 0, 1, ""}, "major: 0\nminor: 0\npatch: 1\nprerelease: \"\"\n"},
      {{1, 2, 3, "beta"}, "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n"},
      {{-5, INT64_MAX, 0, "rc 1"},
       "major: -5\nminor: 9223372036854775807\npatch: 0\nprerelease: rc 1\n"},
      {{INT64_MIN, -1, 0, "a\nb"},
       "major: -9223372036854775808\nminor: -1\npatch: 0\nprerelease: |-\n    a\n    b\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(encodeVersionYaml(c.record), c.file) << c.record.SemanticString();
  }
  // Three number lines of 9 bytes each, then 15 bytes for the prerelease line with its two quotes
  // and newline: 27 + 15 = 42.
  EXPECT_EQ(encodeVersionYaml({0, 0, 1, ""}).size(), 42u);
}

// Everything after "prerelease: " for a tag.
std::string tagPart(const std::string& tag) {
  version::versionConfig record;
  record.Prerelease = tag;
  std::string file = encodeVersionYaml(record);
  const std::string head = "major: 0\nminor: 0\npatch: 0\nprerelease: ";
  // A wrong head is reported but does not end the function; the substr below throws
  // std::out_of_range if the file is shorter than the head's 39 bytes.
  EXPECT_EQ(file.substr(0, head.size()), head);
  return file.substr(head.size());
}

TEST(YamlWriter, TagForms) {
  static const struct {
    // A C string ends at its first NUL, so a tag containing one cannot be a row here; it is passed
    // after the loop as a std::string with an explicit length of 8.
    const char* tag;
    // In the block rows the sign after the bar preserves the tag's final line ends: "-" for none,
    // no sign for one, "+" for more or for a tag that is only a line end. The 4 states the
    // indentation where the first line is empty or starts with a space or tab, so "\na" gives
    // "|4-".
    const char* written;  // up to the end of the file
  } kCases[] = {
      // plain
      {"beta", "beta\n"},
      {"rc.1", "rc.1\n"},
      {"alpha 1", "alpha 1\n"},
      {"1.0.0", "1.0.0\n"},
      {"-beta", "-beta\n"},
      {"a:b", "a:b\n"},
      {"a#b", "a#b\n"},
      {"it's", "it's\n"},
      {"a, b", "a, b\n"},
      {"?x", "?x\n"},
      {":x", ":x\n"},
      {"\xc3\xbc-beta", "\xc3\xbc-beta\n"},
      {"<<", "<<\n"},
      {"2021-13-01", "2021-13-01\n"},
      {"0b2", "0b2\n"},
      {"tRUE", "tRUE\n"},
      {"a\xc2\xa0", "a\xc2\xa0\n"},
      {"a}", "a}\n"},
      // double-quoted because the plain text would read as something else
      {"", "\"\"\n"},
      {"1", "\"1\"\n"},
      {"1.0", "\"1.0\"\n"},
      {"0x1F", "\"0x1F\"\n"},
      {"1e3", "\"1e3\"\n"},
      {"007", "\"007\"\n"},
      {"08", "\"08\"\n"},
      {"yes", "\"yes\"\n"},
      {"off", "\"off\"\n"},
      {"Y", "\"Y\"\n"},
      {"true", "\"true\"\n"},
      {"null", "\"null\"\n"},
      {"~", "\"~\"\n"},
      {"1:30", "\"1:30\"\n"},
      {"2021-01-07", "\"2021-01-07\"\n"},
      {".5", "\".5\"\n"},
      {"-.INF", "\"-.INF\"\n"},
      {"1_000", "\"1_000\"\n"},
      // single-quoted
      {"-", "'-'\n"},
      {"- beta", "'- beta'\n"},
      {"a: b", "'a: b'\n"},
      {"a:", "'a:'\n"},
      {"a #b", "'a #b'\n"},
      {"#1", "'#1'\n"},
      {"[x]", "'[x]'\n"},
      {"{x}", "'{x}'\n"},
      {"&x", "'&x'\n"},
      {"*x", "'*x'\n"},
      {"!x", "'!x'\n"},
      {"%x", "'%x'\n"},
      {">x", "'>x'\n"},
      {"|x", "'|x'\n"},
      {"@x", "'@x'\n"},
      {"`x", "'`x'\n"},
      {",x", "',x'\n"},
      {"? x", "'? x'\n"},
      {"?", "'?'\n"},
      {":", "':'\n"},
      {"'x'", "'''x'''\n"},
      {"\"x\"", "'\"x\"'\n"},
      {" beta", "' beta'\n"},
      {"beta ", "'beta '\n"},
      {" ", "' '\n"},
      {"---", "'---'\n"},
      {"...x", "'...x'\n"},
      // double-quoted for characters that only escapes can carry
      {"a\tb", "\"a\\tb\"\n"},
      {"a\rb", "\"a\\rb\"\n"},
      {"a\x01"
       "b",
       "\"a\\x01b\"\n"},
      {"\xf0\x9f\x98\x80", "\"\\U0001F600\"\n"},
      {"\xef\xbb\xbf"
       "beta",
       "\"\\uFEFFbeta\"\n"},
      {"a \nb", "\"a \\nb\"\n"},
      {"a\nb ", "\"a\\nb \"\n"},
      {"a\r\nb", "\"a\\r\\nb\"\n"},
      {"\"\\", "'\"\\'\n"},
      {"\t\"\\", "\"\\t\\\"\\\\\"\n"},
      {"\xc2\x85\xc2\x9f\xef\xbf\xbe\xef\xbf\xbf", "\"\\N\\x9F\\uFFFE\\uFFFF\"\n"},
      {"a\xe2\x80\xa8"
       "b",
       "\"a\\Lb\"\n"},
      {"a\xe2\x80\xa9", "\"a\\P\"\n"},
      {"a\xe2\x80\xa8\nb", "\"a\\L\\nb\"\n"},
      // literal block
      {"a\nb", "|-\n    a\n    b\n"},
      {"a\nb\n", "|\n    a\n    b\n"},
      {"a\n\n", "|+\n    a\n\n"},
      {"\na", "|4-\n\n    a\n"},
      {"\n", "|4+\n\n"},
      {" a\nb", "|4-\n     a\n    b\n"},
      {"a\n\nb", "|-\n    a\n\n    b\n"},
      {"a\n b\tc", "|-\n    a\n     b\tc\n"},
      {"\ta\nb", "|4-\n    \ta\n    b\n"},
      {"#a\n---", "|-\n    #a\n    ---\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(tagPart(c.tag), c.written) << "tag: " << c.tag;
  }
  // Embedded NUL and other C0 controls, DEL.
  EXPECT_EQ(tagPart(std::string("\0\a\b\v\f\x1b\x7f\x02", 8)),
            "\"\\0\\a\\b\\v\\f\\e\\x7F\\x02\"\n");
}

TEST(YamlWriter, InvalidUtf8IsWrittenAsBinary) {
  EXPECT_EQ(chooseTagForm("a\xff"), TagForm::kBinary);
  // Base64 of the raw bytes 61 FF; two bytes fill only part of a three-byte group, hence the one
  // "=".
  EXPECT_EQ(tagPart("a\xff"), "!!binary Yf8=\n");
  EXPECT_EQ(tagPart("\xed\xa0\x80"), "!!binary 7aCA\n");  // an encoded surrogate
  // The line feed is encoded with the rest, C0 AF 0A to wK8K, instead of leading to a literal
  // block.
  EXPECT_EQ(tagPart("\xc0\xaf\n"), "!!binary wK8K\n");    // an overlong form
}

}  // namespace
}  // namespace yaml
