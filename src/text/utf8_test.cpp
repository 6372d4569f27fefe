#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

std::string shown(std::string_view bytes) { return testing::PrintToString(std::string(bytes)); }

std::string shown(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Every scalar value encodes to its shortest form, which decodes back to it
// whole and to nothing when its last byte lies past the end.
TEST(Utf8, EveryScalarValueRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;  // the surrogates are no scalar values
    char bytes[4] = {};
    size_t n = text::encodeUtf8(cp, bytes);
    size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(n, want) << shown(cp);
    char32_t back = 0;
    ASSERT_EQ(text::decodeUtf8(std::string_view(bytes, n), 0, &back), n) << shown(cp);
    ASSERT_EQ(back, cp);
    if (n > 1) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes);
      ASSERT_EQ(text::utf8SequenceLength(p, p + n), n) << shown(cp);
      // The last byte is there in memory, but past the end given.
      ASSERT_EQ(text::decodeUtf8(std::string_view(bytes, n - 1), 0, &back), 0u) << shown(cp);
      ASSERT_EQ(text::utf8SequenceLength(p, p + n - 1), 0u) << shown(cp);
    }
  }
}

TEST(Utf8, RefusesWhatIsNotUtf8) {
  static const char* const kBad[] = {
      "\x80",              // stray continuation byte
      "\xbf",              // stray continuation byte
      "\xc3(",             // lead without continuation
      "\xe6(\xa5",         // second byte of three is not a continuation
      "\xe6\x97(",         // third byte of three is not a continuation
      "\xf0\x9f(\x80",     // third byte of four is not a continuation
      "\xf0\x9f\x98(",     // fourth byte of four is not a continuation
      "\xc0\xaf",          // overlong '/'
      "\xc1\xbf",          // overlong
      "\xe0\x80\xaf",      // overlong three-byte
      "\xe0\x9f\xbf",      // overlong three-byte, largest
      "\xf0\x80\x80\xaf",  // overlong four-byte
      "\xf0\x8f\xbf\xbf",  // overlong four-byte, largest
      "\xed\xa0\x80",      // U+D800, a surrogate
      "\xed\xbf\xbf",      // U+DFFF, a surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "\xf5\x80\x80\x80",  // invalid lead
      "\xf8\x88\x80\x80",  // invalid lead
      "\xff",              // invalid lead
  };
  for (std::string_view bad : kBad) {
    char32_t cp = 0;
    EXPECT_EQ(text::decodeUtf8(bad, 0, &cp), 0u) << shown(bad);
    const auto* p = reinterpret_cast<const uint8_t*>(bad.data());
    EXPECT_EQ(text::utf8SequenceLength(p, p + bad.size()), 0u) << shown(bad);
  }
}

// Decoding starts at the position given and reads no further than the
// character there.
TEST(Utf8, DecodesAtAPosition) {
  std::string_view s = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
  struct Case {
    size_t pos;
    size_t length;
    char32_t cp;
  };
  static const Case kCases[] = {{0, 1, 'a'},     {1, 2, 0xE9},    {3, 3, 0x20AC},
                                {6, 4, 0x1F600}, {10, 1, 'z'},    {2, 0, 0},
                                {7, 0, 0}};
  for (const Case& c : kCases) {
    char32_t cp = 0;
    EXPECT_EQ(text::decodeUtf8(s, c.pos, &cp), c.length) << "at " << c.pos;
    if (c.length > 0) {
      EXPECT_EQ(cp, c.cp) << "at " << c.pos;
    }
  }
}

// The Windows layer relies on this: a surrogate is written in the
// three-byte form, which decoding refuses.
TEST(Utf8, SurrogateGetsTheFormThatDecodingRefuses) {
  std::string out;
  text::appendUtf8(&out, 0xD800);
  text::appendUtf8(&out, 0xDFFF);
  EXPECT_EQ(out, "\xed\xa0\x80\xed\xbf\xbf");
  char32_t cp = 0;
  EXPECT_EQ(text::decodeUtf8(out, 0, &cp), 0u);
}

}  // namespace
