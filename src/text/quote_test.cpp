/*
 * Compares quoted output with the exact expected bytes, through a table for whole texts and single
 * checks for one character. The single checks also join firstChar() to quoteChar(), so that the
 * cut and the quoting are tested together.
 */
#include "text/quote.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
  // Passed on as a C string, so an input ends at its first NUL and U+0000 cannot be a case here.
  const char* in;
  const char* want;
};

TEST(QuoteText, EscapesAsDocumented) {
  // Bytes of an incomplete sequence are escaped one by one: E2 82 lacks its third byte and gives
  // two escapes.
  static const QuoteCase kCases[] = {
      {"", "\"\""},
      {"maybe", "\"maybe\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"it's", "\"it's\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"\x01\x1f\x7f", "\"\\x01\\x1f\\x7f\""},
      {"\xc3\xa9\xe6\x97\xa5", "\"\xc3\xa9\xe6\x97\xa5\""},        // é 日 unchanged
      {"\xc2\xa0", "\"\\u00a0\""},                                 // no-break space
      {"\xe2\x80\xa8", "\"\\u2028\""},                             // line separator
      {"\xef\xbb\xbf", "\"\\ufeff\""},                             // format character
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},                     // astral format char
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                // emoji is a symbol
      {"\xff" "a\xe2\x82", "\"\\xffa\\xe2\\x82\""},                // invalid bytes
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},                     // encoded surrogate
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                        // U+FFFD itself
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(quoteText(c.in), c.want) << "input: " << c.in;
  }
}

TEST(QuoteChar, SingleQuotesAndFirstCharacter) {
  EXPECT_EQ(quoteChar("x"), "'x'");
  EXPECT_EQ(quoteChar("'"), "'\\''");
  // Only the enclosing quote is escaped, so a double quote stands plain here.
  EXPECT_EQ(quoteChar("\""), "'\"'");
  EXPECT_EQ(quoteChar(text::firstChar("\xc3\xa9xyz")), "'\xc3\xa9'");
  // The literal is split because a, b and c would otherwise be read as more digits of the hex
  // escape.
  EXPECT_EQ(quoteChar(text::firstChar("\xff" "abc")), "'\\xff'");
}

}  // namespace
