// The UTF-8 <-> UTF-16 conversion of the Windows layer, tested on any system
// with char16_t units.
#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

namespace {

std::u16string toWide(std::string_view in, bool* ok) {
  std::u16string out;
  *ok = platform::utf8ToWide(in, &out);
  return out;
}

std::string toUtf8(std::u16string_view in) {
  std::string out;
  platform::wideToUtf8(in, &out);
  return out;
}

TEST(WideText, RoundTripsEveryEncodingLength) {
  struct Case {
    const char* utf8;
    std::u16string_view wide;
  };
  static const Case kCases[] = {
      {"", u""},
      {"version.yaml", u"version.yaml"},
      {"\x7f", u"\x7f"},
      {"caf\xc3\xa9", u"caf\u00e9"},                     // two bytes
      {"\xdf\xbf", u"\u07ff"},                           // largest two-byte
      {"\xe6\x97\xa5\xe6\x9c\xac.json", u"\u65e5\u672c.json"},  // three bytes
      {"\xef\xbf\xbf", u"\uffff"},                       // largest three-byte
      {"a\xf0\x9f\x98\x80z", u"a\U0001F600z"},           // a surrogate pair
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},               // the last code point
  };
  for (const Case& c : kCases) {
    bool ok = false;
    EXPECT_EQ(toWide(c.utf8, &ok), c.wide) << c.utf8;
    EXPECT_TRUE(ok) << c.utf8;
    EXPECT_EQ(toUtf8(c.wide), c.utf8) << c.utf8;
  }
}

// A Windows name may hold an unpaired surrogate; it must come back as the
// same 16-bit units so that the file can be opened again.
TEST(WideText, UnpairedSurrogatesSurviveTheRoundTrip) {
  static const std::u16string_view kNames[] = {
      std::u16string_view(u"a\xd800z", 3),
      std::u16string_view(u"\xdc00", 1),
      std::u16string_view(u"\xdbff", 1),      // high surrogate at the end
      std::u16string_view(u"\xdc00\xd800", 2),  // reversed pair: two lone ones
  };
  for (std::u16string_view name : kNames) {
    std::string utf8 = toUtf8(name);
    bool ok = false;
    EXPECT_EQ(toWide(utf8, &ok), name);
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(toUtf8(std::u16string_view(u"a\xd800z", 3)), "a\xed\xa0\x80z");
}

TEST(WideText, RejectsBytesThatAreNotUtf8) {
  static const char* const kBad[] = {
      "\x80",              // stray continuation byte
      "a\xc3",             // cut two-byte sequence
      "\xe6\x97",          // cut three-byte sequence
      "\xf0\x9f\x98",      // cut four-byte sequence
      "\xc0\xaf",          // overlong '/'
      "\xc1\xbf",          // overlong
      "\xe0\x80\xaf",      // overlong three-byte
      "\xf0\x80\x80\xaf",  // overlong four-byte
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf5\x80\x80\x80",  // invalid lead
      "\xff",
      "\xc3(",             // lead without continuation
      "\xed\xa0",          // cut surrogate form
      "\xed\xa0(",         // surrogate form without its last byte
  };
  for (const char* bad : kBad) {
    bool ok = true;
    toWide(bad, &ok);
    EXPECT_FALSE(ok) << testing::PrintToString(std::string(bad));
  }
}

}  // namespace
