#include "xml/xml_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace xml::scan;

// Every byte value at every position of a 40-byte run of class members must
// stop each scan exactly where its table says, whichever path (16 bytes at a
// time or one at a time) the position falls in.
TEST(XmlScanTest, WideScansAgreeWithTheTables) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 40; ++at) {
      std::string name(40, 'a'), text(40, 'a'), raw(40, 'a');
      name[at] = text[at] = raw[at] = static_cast<char>(b);
      const char* end = name.data() + name.size();

      uint8_t seen = 0;
      bool inName = kNameTable[b] != 0;
      EXPECT_EQ(skipName(name.data(), end, &seen) - name.data(),
                static_cast<long>(inName ? 40 : at))
          << b << " at " << at;
      EXPECT_EQ(seen & (kColon | kHigh), inName ? kNameTable[b] & (kColon | kHigh) : 0)
          << b << " at " << at;

      bool ascii = kNameTable[b] == kNameChar;
      EXPECT_EQ(skipAsciiName(name.data(), end) - name.data(), static_cast<long>(ascii ? 40 : at))
          << b << " at " << at;

      for (uint8_t which : {kPlainInText, kPlainInValue}) {
        bool plain = (kPlainText[b] & which) != 0;
        EXPECT_EQ(skipPlainText(text.data(), text.data() + 40, which) - text.data(),
                  static_cast<long>(plain ? 40 : at))
            << b << " at " << at << " which " << int(which);
      }

      for (uint8_t which : {kEscapeText, kEscapeAttr}) {
        bool escaped = (kEscape[b] & which) != 0;
        EXPECT_EQ(skipUnescaped(raw.data(), raw.data() + 40, which) - raw.data(),
                  static_cast<long>(escaped ? at : 40))
            << b << " at " << at << " which " << int(which);
      }
    }
  }
}

// A colon or high byte after the stop must not count for the name.
TEST(XmlScanTest, NameFlagsOnlyForBytesOfTheName) {
  std::string s = "abc de:f\xC3\xA9ghijklmnopqrstuvwxyz";
  uint8_t seen = 0;
  EXPECT_EQ(skipName(s.data(), s.data() + s.size(), &seen) - s.data(), 3);
  EXPECT_EQ(seen & (kColon | kHigh), 0);
  s = "abcdefghijklmnopq:r\xC3\xA9 x";
  seen = 0;
  EXPECT_EQ(skipName(s.data(), s.data() + s.size(), &seen) - s.data(),
            static_cast<long>(s.size() - 2));
  EXPECT_EQ(seen & (kColon | kHigh), kColon | kHigh);
}

}  // namespace
