/*
 * Checks how text is cut into lines and pieces, how one piece is replaced and how a line index is
 * parsed. Most tests run a table of inputs through one function and compare the result, or the
 * exact error text, with the expected one. The rest check that views point into the caller's text,
 * the piece count, and a replacement too large for the string's capacity.
 */
#include "targets/lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lines of `text`, each followed by "|".
std::string readLines(std::string_view text) {
  // The mark after each line makes empty lines visible: "\n" gives "|", while an empty text gives
  // nothing.
  lines::LineReader reader(text);
  std::string joined;
  for (std::string_view line; reader.next(&line);) {
    joined.append(line);
    joined.push_back('|');
  }
  return joined;
}

// In "a\r\r\nb" the LF is at offset 3, so the line is first 3 bytes long; its last byte is a CR,
// which cuts it to "a\r". For "\r" there is no LF, yet the CR is dropped all the same, leaving one
// empty line.
TEST(LineReader, CutsAtLfAndDropsOneCr) {
  static const struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"\n", "|"},
      {"\r\n", "|"},
      {"a\nb\n", "a|b|"},
      {"a\r\nb\r\n", "a|b|"},
      {"a\nb", "a|b|"},        // last line without line end
      {"a\nb\r", "a|b|"},      // its one CR is dropped too
      {"a\n\n\nb", "a|||b|"},  // empty lines are kept
      {"a\r\r\nb", "a\r|b|"},  // only the CR right before LF goes
      {"a\rb\n", "a\rb|"},     // a lone CR stays in the line
      {"\r", "|"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(readLines(c.in), c.want) << "input: " << testing::PrintToString(c.in);
  }
}

// The second line starts at offset 6: five letters and the LF. Comparing addresses, not contents,
// would expose a copy.
TEST(LineReader, LinesPointIntoTheText) {
  const std::string text = "first\nsecond";
  lines::LineReader reader(text);
  std::string_view line;
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line.data(), text.data());
  ASSERT_TRUE(reader.next(&line));
  EXPECT_EQ(line.data(), text.data() + 6);
}

// INT64_MAX costs no long loop, because the search gives up at the first missing LF; negative
// indexes are refused before any search. Index 2 of "a\nb\n" starts at offset 4, the end of the
// text, so replacing that empty piece appends.
TEST(ReplacePiece, KeepsEveryOtherByte) {
  static const struct {
    const char* in;
    int64_t index;
    const char* want;  // nullptr: no such piece, text unchanged
  } kCases[] = {
      {"one\ntwo\nthree\n", 0, "NEW\ntwo\nthree\n"},
      {"one\r\ntwo\r\n", 0, "NEW\ntwo\r\n"},  // the CR belonged to the piece
      {"one\r\ntwo\r\n", 1, "one\r\nNEW\n"},
      {"a\nb\n", 2, "a\nb\nNEW"},  // the empty piece after the last LF
      {"a\nb", 1, "a\nNEW"},
      {"", 0, "NEW"},
      {"\n\n", 1, "\nNEW\n"},
      {"a\nb\n", 3, nullptr},
      {"", 1, nullptr},
      {"a\nb\n", -1, nullptr},
      {"a\nb\n", INT64_MAX, nullptr},
      {"a\nb\n", INT64_MIN, nullptr},
      // A leading byte-order mark is not part of the first piece; elsewhere
      // those bytes are text like any other.
      {"\xEF\xBB\xBFone\r\ntwo", 0, "\xEF\xBB\xBFNEW\ntwo"},
      {"\xEF\xBB\xBFone\ntwo", 1, "\xEF\xBB\xBFone\nNEW"},
      {"\xEF\xBB\xBF", 0, "\xEF\xBB\xBFNEW"},
      {"\xEF\xBB\xBF", 1, nullptr},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", 0, "\xEF\xBB\xBFNEW"},
      {"a\n\xEF\xBB\xBFx", 1, "a\nNEW"},
  };
  for (const auto& c : kCases) {
    std::string text = c.in;
    const bool ok = lines::replacePiece(&text, c.index, "NEW");
    EXPECT_EQ(ok, c.want != nullptr) << testing::PrintToString(c.in) << " at " << c.index;
    // A refused call must leave the text equal to its input.
    EXPECT_EQ(text, c.want ? c.want : c.in) << testing::PrintToString(c.in) << " at " << c.index;
  }
}

// The new size is 5 - 1 + 1000 = 1004 bytes, beyond the capacity of so short a string, so the
// result is built in a second string and swapped in.
TEST(ReplacePiece, LongReplacementBeyondCapacity) {
  std::string text = "a\nb\nc";
  text.shrink_to_fit();
  const std::string longLine(1000, 'x');
  ASSERT_TRUE(lines::replacePiece(&text, 1, longLine));
  EXPECT_EQ(text, "a\n" + longLine + "\nc");
}

TEST(CountPieces, OneMoreThanTheLfBytes) {
  EXPECT_EQ(lines::countPieces(""), 1);
  EXPECT_EQ(lines::countPieces("abc"), 1);
  EXPECT_EQ(lines::countPieces("a\nb\n"), 3);
  EXPECT_EQ(lines::countPieces("\r\n\r\n"), 3);
}

TEST(ParseLineIndex, DecimalWithOptionalSign) {
  // The limits differ by sign because digits accumulate as a negative number: 9223372036854775808
  // reaches INT64_MIN, which is accepted only with a "-". The whole text is checked for syntax
  // before its range, so a long number ending in "x" is invalid syntax.
  static const struct {
    const char* in;
    int64_t value;
    const char* err;  // nullptr: converts to value
  } kCases[] = {
      {"0", 0, nullptr},
      {"+1", 1, nullptr},
      {"-7", -7, nullptr},
      {"007", 7, nullptr},
      {"9223372036854775807", INT64_MAX, nullptr},
      {"-9223372036854775808", INT64_MIN, nullptr},
      {"9223372036854775808", 0, "ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", 0, "ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"99999999999999999999999", 0,
       "ParseInt: parsing \"99999999999999999999999\": value out of range"},
      {"99999999999999999999x", 0, "ParseInt: parsing \"99999999999999999999x\": invalid syntax"},
      {"", 0, "ParseInt: parsing \"\": invalid syntax"},
      {"+", 0, "ParseInt: parsing \"+\": invalid syntax"},
      {"x", 0, "ParseInt: parsing \"x\": invalid syntax"},
      {"1.5", 0, "ParseInt: parsing \"1.5\": invalid syntax"},
      {" 1", 0, "ParseInt: parsing \" 1\": invalid syntax"},
      {"1 ", 0, "ParseInt: parsing \"1 \": invalid syntax"},
      {"+-1", 0, "ParseInt: parsing \"+-1\": invalid syntax"},
      {"1_000", 0, "ParseInt: parsing \"1_000\": invalid syntax"},
      {"0x10", 0, "ParseInt: parsing \"0x10\": invalid syntax"},
      {"\t1", 0, "ParseInt: parsing \"\\t1\": invalid syntax"},
  };
  for (const auto& c : kCases) {
    // No case expects this value, so a successful call that stored nothing would be noticed.
    int64_t value = -12345;
    std::string err;
    const bool ok = lines::parseLineIndex(c.in, &value, &err);
    if (c.err == nullptr) {
      EXPECT_TRUE(ok) << c.in << ": " << err;
      EXPECT_EQ(value, c.value) << c.in;
    } else {
      EXPECT_FALSE(ok) << c.in;
      EXPECT_EQ(err, c.err);
    }
  }
}

}  // namespace
