// Whatever the writer writes, the reader reads back as the same record.
#include <gtest/gtest.h>

#include "version/yaml_reader.h"
#include "version/yaml_scalar.h"
#include "version/yaml_writer.h"

namespace yaml {
namespace {

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void expectRoundTrip(const version::versionConfig& record) {
  std::string file = encodeVersionYaml(record);
  version::versionConfig back{5, 5, 5, "junk"};
  std::string err;
  EXPECT_TRUE(decodeVersionYaml(file, &back, &err))
      << "tag: " << printable(record.Prerelease) << "\nfile: " << printable(file) << "\n"
      << err;
  EXPECT_EQ(back.Major, record.Major);
  EXPECT_EQ(back.Minor, record.Minor);
  EXPECT_EQ(back.Patch, record.Patch);
  EXPECT_EQ(back.Prerelease, record.Prerelease)
      << "tag: " << printable(record.Prerelease) << "\nfile: " << printable(file);
  // Writing what was read gives the same bytes again.
  EXPECT_EQ(encodeVersionYaml(back), file) << printable(record.Prerelease);
}

TEST(YamlRoundTrip, HardTags) {
  static const std::string kTags[] = {
      // each written form
      "beta",
      "rc.1+build.5",
      "it's",
      "a, b",
      "?x",
      ":x",
      "-beta",
      "a:b",
      "a#b",
      "<<",
      "=",
      "'x'",
      "\"x\"",
      " beta",
      "beta ",
      " ",
      "  ",
      "---",
      "...",
      "--- x",
      "-",
      "- beta",
      "a: b",
      "a:",
      "a #b",
      "#1",
      "[x]",
      "{x}",
      "&x",
      "*x",
      "!x",
      "%x",
      ">x",
      "|x",
      "@x",
      "`x",
      ",x",
      // every special word of the double-quoted list, and their neighbours
      "",
      "~",
      "null",
      "Null",
      "NULL",
      "true",
      "True",
      "TRUE",
      "false",
      "False",
      "FALSE",
      "y",
      "Y",
      "yes",
      "Yes",
      "YES",
      "n",
      "N",
      "no",
      "No",
      "NO",
      "on",
      "On",
      "ON",
      "off",
      "Off",
      "OFF",
      ".nan",
      ".NaN",
      ".NAN",
      ".inf",
      ".Inf",
      ".INF",
      "+.inf",
      "+.Inf",
      "+.INF",
      "-.inf",
      "-.Inf",
      "-.INF",
      ".5",
      ".5e3",
      "1",
      "12",
      "007",
      "0x1F",
      "0o17",
      "0b101",
      "1_000",
      "-5",
      "+5",
      "08",
      "1.0",
      "2.",
      "1e3",
      "1e400",
      "18446744073709551616",
      "1:30",
      "190:20:30.15",
      "2021-01-07",
      "2021-1-7 10:30:00",
      "2021-01-07T10:30:00Z",
      "2021-13-01",
      "tRUE",
      "0b2",
      // control and astral characters
      std::string("a\0b", 3),
      "\x01",
      "a\x7f",
      "\x1b[0m",
      "\xc2\x80",
      "\xc2\x85",
      "\xc2\x9f",
      "\xc2\xa0",
      "\xf0\x9f\x98\x80",
      "x\xf4\x8f\xbf\xbf",
      "\xef\xbf\xbe",
      "\xef\xbf\xbd",
      "\xed\x9f\xbf",
      "\xee\x80\x80",
      "a\tb",
      "\t",
      "\tx\ny",
      "\t\n",
      // every kind of line break, alone, mixed, leading and trailing
      "a\nb",
      "a\nb\n",
      "a\n\n",
      "\n",
      "\n\n",
      "\na",
      "\n\na\n\n",
      "a\n\nb",
      " a\nb",
      "a\n b",
      "a \nb",
      "a\nb ",
      "a\n \nb",
      "a\rb",
      "\r",
      "a\r\nb",
      "a\n\rb",
      ("a\xc2\x85"
       "b"),
      ("a\xe2\x80\xa8"
       "b"),
      "\xe2\x80\xa8",
      "a\xe2\x80\xa9",
      "a\xe2\x80\xa8\nb",
      "\xe2\x80\xa9\n",
      "a\nb\xe2\x80\xa8",
      "- a\n- b",
      "a: 1\nb: 2",
      "#\n#",
      "\"\n'",
      "|\n>",
      // U+FEFF anywhere
      "\xef\xbb\xbf",
      ("\xef\xbb\xbf"
       "beta"),
      "be\xef\xbb\xbfta",
      "a\n\xef\xbb\xbf",
      // long, and bytes that are not UTF-8
      std::string(500, 'x') + " " + std::string(500, 'y'),
      "\xff",
      "a\xc3",
      "\xed\xa0\x80",
      "\xc0\xaf",
      "\xe2\x80\xa8\xff\n",
  };
  for (const std::string& tag : kTags) {
    expectRoundTrip({1, 2, 3, tag});
  }
}

TEST(YamlRoundTrip, Numbers) {
  expectRoundTrip({0, -1, 8, "x"});
  expectRoundTrip({INT64_MAX, INT64_MIN, 10, "x"});
  expectRoundTrip({INT64_MIN, INT64_MAX, -10, "x"});
}

TEST(YamlRoundTrip, EveryCharacterAlone) {
  // Every character of the ranges where the rules draw their lines (the
  // controls, Latin-1, the line and paragraph separators, the end of the
  // basic plane and the private use area, U+FEFF, U+FFFE, U+FFFF) on its
  // own, between letters and before a line feed: each goes through one of
  // the forms and back.
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp == 0x3000) cp = 0xD000;  // skip the plain middle
    if (cp == 0xD800) cp = 0xE000;  // no surrogates
    if (cp == 0xE100) cp = 0xF900;
    std::string c;
    if (cp < 0x80) {
      c += static_cast<char>(cp);
    } else if (cp < 0x800) {
      c += static_cast<char>(0xC0 | (cp >> 6));
      c += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      c += static_cast<char>(0xE0 | (cp >> 12));
      c += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      c += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // Alone only where the position rules can matter (ASCII and Latin-1).
    for (const std::string& tag : {cp < 0x100 ? c : "a", "a" + c + "b", c + "\nx"}) {
      version::versionConfig record{0, 0, 0, tag};
      version::versionConfig back;
      std::string err;
      ASSERT_TRUE(decodeVersionYaml(encodeVersionYaml(record), &back, &err))
          << "U+" << std::hex << static_cast<uint32_t>(cp) << ": " << err;
      ASSERT_EQ(back.Prerelease, tag) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

}  // namespace
}  // namespace yaml
