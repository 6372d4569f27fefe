// The reader's grammar around the places where it looks at several bytes at
// once: blanks (a line end and sixteen bytes of indentation, the comma before
// them, the colon and space after a key), digits (eight at a time) and the
// literals. Each case also runs where the input ends inside or just after
// those bytes. Texts decoded where they stand: runs of every length copied
// between escapes, and the ends of texts found sixteen bytes at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/json_round_trip_testing.h"
#include "text/utf8.h"

namespace {

using json::testing::roundTrip;

// One document with a gap between every two tokens; what follows each gap
// decides the error when a gap holds a byte that is not a blank.
constexpr const char* kTokens[] = {"{", "\"a\"", ":",     "[", "1", ",", "\"x\"",
                                   "]", ",",     "\"b\"", ":", "{", "}", "}"};
constexpr const char* kGapContexts[] = {
    "looking for beginning of object key string",  // after {
    "after object key",                            // after "a"
    "looking for beginning of value",              // after :
    "looking for beginning of value",              // after [
    "after array element",                         // after 1
    "looking for beginning of value",              // after , in the array
    "after array element",                         // after "x"
    "after object key:value pair",                 // after ]
    "looking for beginning of object key string",  // after , in the object
    "after object key",                            // after "b"
    "looking for beginning of value",              // after :
    "looking for beginning of object key string",  // after {
    "after object key:value pair",                 // after }
    "after top-level value",                       // after the last }
};
constexpr size_t kGaps = sizeof(kTokens) / sizeof(kTokens[0]);
static_assert(sizeof(kGapContexts) / sizeof(kGapContexts[0]) == kGaps);
constexpr const char* kCompact = "{\"a\":[1,\"x\"],\"b\":{}}";

// The document with `gap` after token `at` (or after every token when `at`
// is kGaps).
std::string withGap(const std::string& gap, size_t at) {
  std::string doc;
  for (size_t i = 0; i < kGaps; ++i) {
    doc += kTokens[i];
    if (at == kGaps || at == i) doc += gap;
  }
  return doc;
}

// Runs of blanks of every length up to past two windows of sixteen, in the
// shapes indentation takes and some it does not.
std::vector<std::string> gaps() {
  std::vector<std::string> all;
  for (size_t n = 0; n <= 40; ++n) {
    std::string spaces(n, ' ');
    all.push_back(spaces);
    all.push_back("\n" + spaces);
    all.push_back("\r\n" + spaces);
    all.push_back("\n" + spaces + "\t ");
    all.push_back("\n" + spaces + "\n  ");
    all.push_back(" \n" + spaces);
  }
  return all;
}

TEST(JsonReaderTest, BlanksOfEveryLengthAndShapeBetweenTokens) {
  for (const std::string& gap : gaps()) {
    for (size_t at = 0; at <= kGaps; ++at) {
      std::string doc = withGap(gap, at);
      ASSERT_EQ(roundTrip(doc), kCompact) << doc;
    }
  }
}

TEST(JsonReaderTest, TheInputEndingAnywhereInOrAfterBlanks) {
  for (const std::string& gap : gaps()) {
    std::string doc = withGap(gap, kGaps);
    size_t last = doc.rfind('}');
    for (size_t size = 0; size < doc.size(); ++size) {
      std::string want = size <= last ? "ERROR: unexpected end of JSON input" : kCompact;
      ASSERT_EQ(roundTrip(doc.substr(0, size)), want) << doc.substr(0, size);
    }
  }
}

TEST(JsonReaderTest, AByteThatIsNotABlankAnywhereInBlanks) {
  // Control bytes that are not blanks end the blanks where they stand.
  static const struct {
    char byte;
    const char* shown;
  } kBytes[] = {{'\v', "'\\v'"}, {'\0', "'\\x00'"}};
  for (const std::string& gap : gaps()) {
    for (size_t at = 0; at < kGaps; ++at) {
      for (size_t offset = 0; offset <= gap.size(); ++offset) {
        for (const auto& bad : kBytes) {
          std::string broken = gap;
          broken.insert(offset, 1, bad.byte);
          std::string doc = withGap(broken, at);
          ASSERT_EQ(roundTrip(doc),
                    std::string("ERROR: invalid character ") + bad.shown + " " + kGapContexts[at])
              << doc;
        }
      }
    }
  }
}

TEST(JsonReaderTest, DigitsOfEveryLengthAndWhatEndsThem) {
  // Bytes just below and above the digits, and those whose sum with 6
  // carries into the next byte.
  static const struct {
    const char* after;
    const char* error;  // nullptr: the number ends there and the member too
  } kEnds[] = {
      {"}", nullptr},
      {" }", nullptr},
      {"/}", "invalid character '/' after object key:value pair"},
      {":}", "invalid character ':' after object key:value pair"},
      {"\3721}", "invalid character '\xC3\xBA' after object key:value pair"},
      {"\3771}", "invalid character '\xC3\xBF' after object key:value pair"},
      {"x}", "invalid character 'x' after object key:value pair"},
  };
  for (size_t n = 1; n <= 20; ++n) {
    std::string digits;
    for (size_t i = 0; i < n; ++i) digits += static_cast<char>('1' + i % 9);
    for (const std::string& number : {digits, "0." + digits, "1e" + digits.substr(0, 2)}) {
      std::string value = roundTrip("{\"n\":" + number + "}");
      for (const auto& end : kEnds) {
        std::string doc = "{\"n\":" + number + end.after;
        std::string want = end.error != nullptr ? std::string("ERROR: ") + end.error : value;
        ASSERT_EQ(roundTrip(doc), want) << doc;
      }
      // The input ending in or right after the digits.
      std::string doc = "{\"n\":" + number;
      for (size_t size = 5; size <= doc.size(); ++size) {
        std::string cut = doc.substr(0, size);
        std::string want = "ERROR: unexpected end of JSON input";
        if (cut.back() == '.')
          want = "ERROR: invalid character ' ' after decimal point in numeric literal";
        if (cut.back() == 'e') want = "ERROR: invalid character ' ' in exponent of numeric literal";
        ASSERT_EQ(roundTrip(cut), want) << cut;
      }
    }
  }
  EXPECT_EQ(roundTrip("{\"n\":123456789012}"), "{\"n\":123456789012}");
}

TEST(JsonReaderTest, DecodedTextsWithRunsOfEveryLengthAroundEachPiece) {
  // What is decoded between the runs, and how the writer gives it back.
  static const struct {
    const char* in;
    const char* out;
  } kPieces[] = {
      {"\\n", "\\n"},                                 // two bytes to one
      {"\\u0007", "\\u0007"},                         // six bytes to one
      {"\\ud83d\\ude80", "\xF0\x9F\x9A\x80"},         // twelve bytes to four
      {"\xC3\xA9", "\xC3\xA9"},                         // a character, no escape
      {"\xF0\x9F\x9A\x80\\t\xE6\x9D\xB1", "\xF0\x9F\x9A\x80\\t\xE6\x9D\xB1"},
      {"\xFF", "\xEF\xBF\xBD"},                         // grows: into the arena
      {"\\\"\xC3\xA9\xFF", "\\\"\xC3\xA9\xEF\xBF\xBD"},  // shrinks, then grows
  };
  for (const auto& piece : kPieces) {
    for (size_t before = 0; before <= 36; ++before) {
      for (size_t after = 0; after <= 36; ++after) {
        std::string head(before, 'a');
        std::string tail;
        for (size_t i = 0; i < after; ++i) tail += static_cast<char>('b' + i % 20);
        // Twice, the text ending the input so that nothing can be read
        // past it but the closing quote and bracket.
        auto document = [&](std::string_view text) {
          std::string body = head;
          body.append(text).append(tail);
          std::string doc = "{\"k\":\"";
          doc.append(body).append("\",\"t\":\"").append(body).append("\"}");
          return doc;
        };
        std::string in = document(piece.in);
        std::string out = document(piece.out);
        ASSERT_EQ(roundTrip(in), out) << in;
      }
    }
  }
}

// The texts decoded as the reader's one rule says, by a decoder that goes a
// byte at a time: escapes resolved (a high and a low surrogate escape make
// one character, a lone one U+FFFD) and each byte that does not begin valid
// UTF-8 replaced by U+FFFD.
std::string decodedBytewise(const std::string& body) {
  auto hex4 = [&body](size_t at) {
    return static_cast<uint32_t>(std::stoul(body.substr(at, 4), nullptr, 16));
  };
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
  for (size_t i = 0; i < body.size();) {
    auto c = static_cast<uint8_t>(body[i]);
    if (c >= 0x80) {
      size_t n = text::utf8SequenceLength(bytes + i, bytes + body.size());
      out += n == 0 ? std::string("\xEF\xBF\xBD") : body.substr(i, n);
      i += n == 0 ? 1 : n;
    } else if (c != '\\') {
      out += body[i++];
    } else if (body[i + 1] != 'u') {
      static const std::string kFrom = "\"\\/bfnrt";
      static const std::string kTo = "\"\\/\b\f\n\r\t";
      out += kTo[kFrom.find(body[i + 1])];
      i += 2;
    } else {
      uint32_t cp = hex4(i + 2);
      i += 6;
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        bool pair = cp <= 0xDBFF && body.compare(i, 2, "\\u") == 0;
        uint32_t low = pair ? hex4(i + 2) : 0;
        if (pair && low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else {
          cp = 0xFFFD;
        }
      }
      text::appendUtf8(&out, cp);
    }
  }
  return out;
}

TEST(JsonReaderTest, RandomTextsOfEscapesAndCharactersDecodeAsByteByByte) {
  static const char* const kPieces[] = {
      "a",
      "bcdefghijklmnopqrstu",
      " ",
      "\\n",
      "\\\"",
      "\\\\",
      "\\/",
      "\\b",
      "\\f",
      "\\r",
      "\\t",
      "\\u0007",
      "\\u001f",
      "\\u00e9",
      "\\u20AC",
      "\\ud83d\\ude80",
      "\\ud83d",
      "\\ude80",
      "\\ud83d\\u0041",
      "\xC3\xA9",
      "\xE2\x80\x93",
      "\xF0\x9F\x9A\x80",
      "\xCE\x95\xCE\xBB",
      "\xE6\x97\xA5\xE6\x9C\xAC",
      // Not valid UTF-8: grows where it stands.
      "\xFF",
      "\x80",
      "\xC3",
      "\xE2\x80",
      "\xED\xA0\x80",
      "\xF0\x8F\xBF\xBF",
  };
  constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
  std::mt19937 random(63);
  for (int round = 0; round < 20000; ++round) {
    bool invalidToo = round % 3 == 0;
    std::string body;
    size_t pieces = random() % 24;
    for (size_t i = 0; i < pieces; ++i)
      body += kPieces[random() % (invalidToo ? kCount : kCount - 6)];
    // As a value and as a key, and last in the input so that only the
    // closing quote and bracket can be read past the text.
    std::string in = "{\"k\":\"";
    in += body;
    in += "\",\"";
    in += body;
    in += "\":1,\"t\":\"";
    in += body;
    in += "\"}";
    json::Document doc;
    std::string err;
    ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
    std::string want = decodedBytewise(body);
    for (const char* key : {"k", "t"}) {
      const json::Value* v = doc.findMember(doc.root(), key);
      ASSERT_NE(v, nullptr);
      ASSERT_EQ(json::Document::text(*v), want) << ::testing::PrintToString(body);
    }
    ASSERT_NE(doc.findMember(doc.root(), want), nullptr) << ::testing::PrintToString(body);
  }
}

TEST(JsonReaderTest, LiteralsAtTheEndOfTheInput) {
  static const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"{\"a\":true}", "{\"a\":true}"},
      {"{\"a\":false}", "{\"a\":false}"},
      {"{\"a\":null}", "{\"a\":null}"},
      {"null", "null"},
      {"{\"a\":true", "ERROR: unexpected end of JSON input"},
      {"{\"a\":tru", "ERROR: invalid character ' ' in literal true (expecting 'e')"},
      {"{\"a\":fal", "ERROR: invalid character ' ' in literal false (expecting 's')"},
      {"{\"a\":nu", "ERROR: invalid character ' ' in literal null (expecting 'l')"},
      {"nul", "ERROR: invalid character ' ' in literal null (expecting 'l')"},
      {"{\"a\":[truex]}", "ERROR: invalid character 'x' after array element"},
      {"{\"a\":[nulL]}", "ERROR: invalid character 'L' in literal null (expecting 'l')"},
      {"{\"a\":[falsE]}", "ERROR: invalid character 'E' in literal false (expecting 'e')"},
  };
  for (const auto& c : kCases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

}  // namespace
