#include "json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json_number.h"
#include "json/json_round_trip_testing.h"

namespace {

using json::testing::roundTrip;

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct Case {
  const char* in;
  const char* out;  // written bytes, or "ERROR: " and the reader's text
};

TEST(JsonTest, RoundTrip) {
  static const Case kCases[] = {
      {"{ \"b\": 1, \"a\": [true, false, null] }\n", "{\"a\":[true,false,null],\"b\":1}"},
      {"{\"version\":\"1.0.0\",\"Name\":\"x\",\"_id\":\"y\",\"name\":\"z\"}",
       "{\"Name\":\"x\",\"_id\":\"y\",\"name\":\"z\",\"version\":\"1.0.0\"}"},
      // A key that is a prefix of another comes first; bytes compare unsigned.
      {"{\"ab\":1,\"a\":2,\"\xC3\xA9\":3,\"z\":4}", "{\"a\":2,\"ab\":1,\"z\":4,\"\xC3\xA9\":3}"},
      // The last of repeated keys wins, wherever the repeats stand.
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"b\":1,\"a\":1,\"b\":2,\"c\":0,\"a\":3,\"b\":[]}", "{\"a\":3,\"b\":[],\"c\":0}"},
      // Keys are compared after their escapes are resolved.
      {"{\"\\u0061\":1,\"a\":2}", "{\"a\":2}"},
      {" \t\r\n{\"a\" : { } , \"b\" :[ ]}\r\n ", "{\"a\":{},\"b\":[]}"},
      {"{\"a\":[],\"b\":{},\"c\":\"\"}", "{\"a\":[],\"b\":{},\"c\":\"\"}"},
      {"{}", "{}"},
      {"null", "null"},
      {" null \n", "null"},
      {"{\"a\":[[1,[2,{\"y\":1,\"x\":2}]],3]}", "{\"a\":[[1,[2,{\"x\":2,\"y\":1}]],3]}"},
      // Long runs of blanks (indentation) are skipped sixteen bytes at a time.
      {"{\n                                \"b\" :\r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t 1 ,\n"
       "                    \"a\":[\n                   2\n                                 ]}",
       "{\"a\":[2],\"b\":1}"},
  };
  for (const Case& c : kCases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

TEST(JsonTest, Strings) {
  static const Case kCases[] = {
      {"{\"s\":\"a<b>&c\"}", "{\"s\":\"a\\u003cb\\u003e\\u0026c\"}"},
      {"{\"s\":\"\\/\\b\\f\\u0001\"}", "{\"s\":\"/\\u0008\\u000c\\u0001\"}"},
      {"{\"s\":\"\\\"\\\\\\n\\r\\t\\u001F\\u007f '\"}",
       "{\"s\":\"\\\"\\\\\\n\\r\\t\\u001f\x7f '\"}"},
      {"{\"s\":\"\\u00e9\\u2028\\u2029\"}", "{\"s\":\"\xC3\xA9\\u2028\\u2029\"}"},
      // Raw U+2028 is escaped too; other characters on E2 are copied.
      {"{\"s\":\"\xE2\x80\xA8\xE2\x80\xA9\xE2\x82\xAC\"}",
       "{\"s\":\"\\u2028\\u2029\xE2\x82\xAC\"}"},
      // Surrogates: a pair gives one character, anything else U+FFFD.
      {"{\"s\":\"\\ud800\"}", "{\"s\":\"\xEF\xBF\xBD\"}"},
      {"{\"s\":\"\\uD83D\\uDE00\"}", "{\"s\":\"\xF0\x9F\x98\x80\"}"},
      {"{\"s\":\"\\udc00\\ud800x\"}", "{\"s\":\"\xEF\xBF\xBD\xEF\xBF\xBDx\"}"},
      {"{\"s\":\"\\ud800\\u0041\"}",
       "{\"s\":\"\xEF\xBF\xBD"
       "A\"}"},
      {"{\"s\":\"\\ud800\\ud800\\udc00\"}", "{\"s\":\"\xEF\xBF\xBD\xF0\x90\x80\x80\"}"},
      {"{\"s\":\"\\ud800\\n\"}", "{\"s\":\"\xEF\xBF\xBD\\n\"}"},
      // Invalid raw UTF-8: one U+FFFD per offending byte, escapes still
      // resolved around it.
      {"{\"s\":\"\xE2\x82"
       "a\"}",
       "{\"s\":\"\xEF\xBF\xBD\xEF\xBF\xBD"
       "a\"}"},
      {"{\"s\":\"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xFF\"}",
       "{\"s\":\""
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "\xEF\xBF\xBD\"}"},
      {"{\"s\":\"\x80\\n\xF0\x9F\x98\"}",
       "{\"s\":\"\xEF\xBF\xBD\\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      // Escapes and valid characters before the first invalid byte (the
      // part decoded in the input so far is carried over), in a key too.
      {"{\"\\u00e9\xC3\xA9\\n\xFF\\t\":\"\\\"x\xE2\x82\"}",
       "{\"\xC3\xA9\xC3\xA9\\n\xEF\xBF\xBD\\t\":\"\\\"x\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      // ... also where the scan takes eight bytes at a time.
      {"{\"s\":\"abcdefg\x87hijklmno\xBFpqrstuvwxyz\"}",
       "{\"s\":\"abcdefg\xEF\xBF\xBDhijklmno\xEF\xBF\xBDpqrstuvwxyz\"}"},
      {"{\"\xFF\":\"\xF0\x9F\x98\x80\x7F\"}", "{\"\xEF\xBF\xBD\":\"\xF0\x9F\x98\x80\x7F\"}"},
      // A replacement character that was in the input stays three bytes.
      {"{\"s\":\"\xEF\xBF\xBD\\ufffd\"}", "{\"s\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
      // Long texts exercise the word-at-a-time scan around its boundaries.
      {"{\"s\":\"0123456789abcdef<0123456789abcdef\\\"01234567\"}",
       "{\"s\":\"0123456789abcdef\\u003c0123456789abcdef\\\"01234567\"}"},
      // Valid characters of two to four bytes are copied, sixteen bytes at a
      // time where the input goes on past the text.
      {"{\"s\":\"caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x9A\x80 \xE2\x80\x94 & end of it\","
       "\"t\":\"more input after the text\"}",
       "{\"s\":\"caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x9A\x80 \xE2\x80\x94 \\u0026 end of it\","
       "\"t\":\"more input after the text\"}"},
  };
  for (const Case& c : kCases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

// Texts of up to seventeen bytes, with the input going on past them (so
// that sixteen bytes can be loaded at once) or ending right after them,
// plain or with one byte to escape at each place.
TEST(JsonTest, ShortTextsAtEveryLengthAndStop) {
  static const Case kStops[] = {
      {"<", "\\u003c"},         {"\\\"", "\\\""},
      {"\\u0001", "\\u0001"},   {"\xE2\x80\xA8", "\\u2028"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  const std::string tail = ",\"t\":\"" + std::string(40, 'x') + "\"}";
  // The document {"s":"TEXT" followed by `after`.
  auto document = [](const std::string& text, const std::string& after) {
    std::string d = "{\"s\":\"";
    d += text;
    d += '"';
    d += after;
    return d;
  };
  for (size_t length = 0; length <= 17; ++length) {
    for (const std::string& after : {std::string("}"), tail}) {
      std::string plain(length, 'a');
      EXPECT_EQ(roundTrip(document(plain, after)), document(plain, after)) << length;
      for (size_t at = 0; at < length; ++at) {
        for (const Case& c : kStops) {
          std::string in = plain;
          in.replace(at, 1, c.in);
          std::string out = plain;
          out.replace(at, 1, c.out);
          EXPECT_EQ(roundTrip(document(in, after)), document(out, after)) << in;
        }
      }
    }
  }
}

// A text of megabytes is written in pieces and handed on in buffers; every
// kind of byte must come out right across those boundaries.
TEST(JsonTest, LongTextsCrossPieceBoundaries) {
  struct Unit {
    const char* in;
    const char* out;
  };
  static const Unit kUnits[] = {
      {"ab", "ab"},
      {"\\\"", "\\\""},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
      {"\xE2\x80\xA8", "\\u2028"},
      {"<", "\\u003c"},
      {"\\n", "\\n"},
      {"xyz", "xyz"},
  };
  for (bool escapedInput : {false, true}) {
    std::string in = "{\"s\":\"";
    std::string out = "{\"s\":\"";
    std::mt19937 rng(7);
    while (in.size() < (3u << 20)) {
      const Unit& u = kUnits[rng() % std::size(kUnits)];
      // Without escapes the text stays in the input; with one it is decoded.
      if (!escapedInput && u.in[0] == '\\') continue;
      in += u.in;
      out += u.out;
    }
    in += "\"}";
    out += "\"}";
    EXPECT_TRUE(roundTrip(in) == out) << "escaped input: " << escapedInput;
  }
}

// A top level holding a container of thousands of children among small
// members: written whole, in key order, whatever surrounds it.
TEST(JsonTest, LargeContainerAmongSmallMembers) {
  std::string in = "{\"z\":[1,{}],\"m\":[";
  std::string items;
  for (int i = 0; i < 12345; ++i) {
    if (i > 0) items += ',';
    items += i % 3 == 0 ? "{\"k\":[" + std::to_string(i) + ",\"t\"]}" : std::to_string(i) + ".5";
  }
  in += items + "],\"a\":\"first\",\"n\":{\"b\":2,\"a\":1}}";
  EXPECT_EQ(roundTrip(in),
            "{\"a\":\"first\",\"m\":[" + items + "],\"n\":{\"a\":1,\"b\":2},\"z\":[1,{}]}");
}

// A document of megabytes: its stores grow chunk by chunk, its texts with
// escapes fill several arena chunks, its large object is sorted.
TEST(JsonTest, LargeDocumentRoundTrip) {
  const int kEntries = 60000;
  std::vector<int> order(kEntries);
  for (int i = 0; i < kEntries; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  auto key = [](int i) {
    std::string digits = std::to_string(i);
    std::string k = "k";
    k.append(6 - digits.size(), '0');
    k += digits;
    return k;
  };
  const std::string xs(60, 'x');
  auto entry = [&xs](int i, bool canonical) {
    std::string n = std::to_string(i);
    std::string e;
    if (canonical) {
      e += "{\"a\":\"caf\xC3\xA9 ";
      e += n;
      e += "\\n\",\"b\":[";
      e += n;
      e += ",true,null],\"c\":{\"d\":\"";
      e += xs;
      e += "\"}}";
    } else {
      e += "{\n    \"c\": {\"d\": \"";
      e += xs;
      e += "\"},\n    \"b\": [";
      e += n;
      e += ", true, null],\n    \"a\": \"caf\\u00e9 ";
      e += n;
      e += "\\n\"\n  }";
    }
    return e;
  };
  std::string in = "{\"p\": {";
  for (int i = 0; i < kEntries; ++i) {
    in += i > 0 ? ",\n  \"" : "\n  \"";
    in += key(order[i]);
    in += "\": ";
    in += entry(order[i], false);
  }
  in += "}}";
  ASSERT_GE(in.size(), size_t{8} << 20);
  std::string expected = "{\"p\":{";
  for (int i = 0; i < kEntries; ++i) {
    if (i > 0) expected += ',';
    expected += '"';
    expected += key(i);
    expected += "\":";
    expected += entry(i, true);
  }
  expected += "}}";
  EXPECT_TRUE(roundTrip(in) == expected);
}

TEST(JsonTest, Numbers) {
  static const Case kCases[] = {
      {"[1.0, 1.50, 1E2, -0.0, 0, -0, 100, 1e20]", "[1,1.5,100,-0,0,-0,100,100000000000000000000]"},
      {"[0.000001, 0.0000001, 1e21, 999999999999999999999, 1.5e21, 1e-7]",
       "[0.000001,1e-7,1e+21,1e+21,1.5e+21,1e-7]"},
      {"[1.25e-9, 1e-10, 1e308, -1e308, 5e-324, 1.7976931348623157e308]",
       "[1.25e-9,1e-10,1e+308,-1e+308,5e-324,1.7976931348623157e+308]"},
      {"[9007199254740993, 12345678901234567890, -9007199254740991]",
       "[9007199254740992,12345678901234567000,-9007199254740991]"},
      {"[123456789012345, 1234567890123456, 0.1, 0.30000000000000004]",
       "[123456789012345,1234567890123456,0.1,0.30000000000000004]"},
      {"[123.456, -0.00001234, 1e-6, 9.999999999999999e20, 1e-400, -1e-400]",
       "[123.456,-0.00001234,0.000001,999999999999999900000,0,-0]"},
      // Halfway between two doubles: the even mantissa wins.
      {"[9007199254740993.0, 9007199254740995, 2.5e-324]",
       "[9007199254740992,9007199254740996,5e-324]"},
      {"[0e400, -0.0e-99999999999999999999, 1e-99999999999999999999]", "[0,-0,0]"},
      {"[0.1e-5, 10e-8, 0.00000000000000000000000001e40]", "[0.000001,1e-7,100000000000000]"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(roundTrip(std::string("{\"n\":") + c.in + "}"), std::string("{\"n\":") + c.out + "}")
        << c.in;
  }
}

TEST(JsonTest, NumbersThatCannotBeWritten) {
  // Not reachable from the reader; the writer must still refuse cleanly.
  for (double x :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    std::string out = "kept";
    std::string err;
    EXPECT_FALSE(json::appendNumber(x, &out, &err)) << x;
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(err.empty());
  }
}

TEST(JsonTest, Rejects) {
  static const Case kCases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t\r", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"{\"a\":1,", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{\"a\":\"x", "unexpected end of JSON input"},
      {"{\"a\":\"x\\\"", "unexpected end of JSON input"},
      {"{\"a\":[1", "unexpected end of JSON input"},
      // The end of input counts as a blank inside an unfinished token.
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"[1.", "invalid character ' ' after decimal point in numeric literal"},
      {"{\"a\":-", "invalid character ' ' in numeric literal"},
      {"{\"a\":1e", "invalid character ' ' in exponent of numeric literal"},
      {"{\"a\":1E+", "invalid character ' ' in exponent of numeric literal"},
      {"{\"a\":\"\\", "invalid character ' ' in string escape code"},
      {"{\"a\":\"\\u12", "invalid character ' ' in \\u hexadecimal character escape"},
      {"n", "invalid character ' ' in literal null (expecting 'u')"},
      {"{\"a\":fals", "invalid character ' ' in literal false (expecting 'e')"},
      // A number that ends the input completes the top-level value.
      {"0", "json: cannot unmarshal number into value of type object"},
      // Offending bytes and their contexts.
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":1} x", "invalid character 'x' after top-level value"},
      {"{}}", "invalid character '}' after top-level value"},
      {"{\n                      \v}",
       "invalid character '\\v' looking for beginning of object key string"},
      {"{\"a\":1\n                   \f                 }",
       "invalid character '\\f' after object key:value pair"},
      {"// note\n{}", "invalid character '/' looking for beginning of value"},
      {"{'a':1}", "invalid character '\\'' looking for beginning of object key string"},
      {"{\"a\":01}", "invalid character '1' after object key:value pair"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{\"a\":[1 2]}", "invalid character '2' after array element"},
      {"{\"a\":[1,]}", "invalid character ']' looking for beginning of value"},
      {"{\"a\":]}", "invalid character ']' looking for beginning of value"},
      {"{\"a\":\"x\ty\"}", "invalid character '\\t' in string literal"},
      {"{\"a\":\"\x01\"}", "invalid character '\\x01' in string literal"},
      {"{\"a\":\"\\x\"}", "invalid character 'x' in string escape code"},
      {"{\"a\":\"\\U0041\"}", "invalid character 'U' in string escape code"},
      {"{\"a\":\"\\u00g0\"}", "invalid character 'g' in \\u hexadecimal character escape"},
      {"{\"a\":-x}", "invalid character 'x' in numeric literal"},
      {"{\"a\":-.5}", "invalid character '.' in numeric literal"},
      {"{\"a\":1.e5}", "invalid character 'e' after decimal point in numeric literal"},
      {"{\"a\":1e+-5}", "invalid character '-' in exponent of numeric literal"},
      {"{\"a\":+1}", "invalid character '+' looking for beginning of value"},
      {"{\"a\":.5}", "invalid character '.' looking for beginning of value"},
      {"{\"a\":0x10}", "invalid character 'x' after object key:value pair"},
      {"{\"a\":1.5.2}", "invalid character '.' after object key:value pair"},
      {"{\"a\":NaN}", "invalid character 'N' looking for beginning of value"},
      {"{\"a\":Infinity}", "invalid character 'I' looking for beginning of value"},
      {"{\"a\":trUe}", "invalid character 'U' in literal true (expecting 'u')"},
      {"{\"a\":tx}", "invalid character 'x' in literal true (expecting 'r')"},
      {"{\"a\":fAlse}", "invalid character 'A' in literal false (expecting 'a')"},
      {"{\"a\":faLse}", "invalid character 'L' in literal false (expecting 'l')"},
      {"{\"a\":falSe}", "invalid character 'S' in literal false (expecting 's')"},
      {"{\"a\":nUll}", "invalid character 'U' in literal null (expecting 'u')"},
      {"{\"a\":nuLl}", "invalid character 'L' in literal null (expecting 'l')"},
      {"{\"a\":nulL}", "invalid character 'L' in literal null (expecting 'l')"},
      {"nulll", "invalid character 'l' after top-level value"},
      // How each byte is shown.
      {"\"", "unexpected end of JSON input"},
      {"{\"a\":\"}", "unexpected end of JSON input"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"\x07", "invalid character '\\a' looking for beginning of value"},
      {"\x08", "invalid character '\\b' looking for beginning of value"},
      {"\x0B", "invalid character '\\v' looking for beginning of value"},
      {"\x0C", "invalid character '\\f' looking for beginning of value"},
      {"{\"a\":\"\x0A\"}", "invalid character '\\n' in string literal"},
      {"{\"a\":\"\x0D\"}", "invalid character '\\r' in string literal"},
      {"\x1F", "invalid character '\\x1f' looking for beginning of value"},
      {"\x7F", "invalid character '\\u007f' looking for beginning of value"},
      {"\x85", "invalid character '\\u0085' looking for beginning of value"},
      {"\xA0", "invalid character '\\u00a0' looking for beginning of value"},
      {"\xAD", "invalid character '\\u00ad' looking for beginning of value"},
      {"\xA1", "invalid character '\xC2\xA1' looking for beginning of value"},
      {"\xFF", "invalid character '\xC3\xBF' looking for beginning of value"},
      {"~", "invalid character '~' looking for beginning of value"},
      // Decoding errors, and grammar errors that win over them.
      {"{\"a\":1e400}", "json: cannot unmarshal number 1e400 into value of type float64"},
      {"{\"a\":[1,-2E+309,1e999]}",
       "json: cannot unmarshal number -2E+309 into value of type float64"},
      {"{\"a\":0.0000000000000000000000000000001e340}",
       "json: cannot unmarshal number 0.0000000000000000000000000000001e340 "
       "into value of type float64"},
      {"{\"a\":1e400,\"b\":}", "invalid character '}' looking for beginning of value"},
      {"[1]", "json: cannot unmarshal array into value of type object"},
      {"\"x\"", "json: cannot unmarshal string into value of type object"},
      {"-1.5", "json: cannot unmarshal number into value of type object"},
      {"true", "json: cannot unmarshal bool into value of type object"},
      {" false ", "json: cannot unmarshal bool into value of type object"},
      {"[1e400]", "json: cannot unmarshal array into value of type object"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[1] x", "invalid character 'x' after top-level value"},
      {"\"\\q\"", "invalid character 'q' in string escape code"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(roundTrip(c.in), std::string("ERROR: ") + c.out) << c.in;
  }
  // The NUL byte itself, which the table above cannot hold.
  EXPECT_EQ(roundTrip(std::string("{\"a\":\0}", 7)),
            "ERROR: invalid character '\\x00' looking for beginning of value");
}

TEST(JsonTest, DepthLimit) {
  std::string deepest = "{\"a\":" + nested(9999) + "}";
  EXPECT_EQ(roundTrip(deepest), deepest);
  EXPECT_EQ(roundTrip(std::string(10001, '[')), "ERROR: invalid character '[' exceeded max depth");
  EXPECT_EQ(roundTrip("{\"a\":" + std::string(9999, '[') + "{"),
            "ERROR: invalid character '{' exceeded max depth");
  // A grammar error past the depth limit is never reached.
  EXPECT_EQ(roundTrip(nested(10001)), "ERROR: invalid character '[' exceeded max depth");
  EXPECT_EQ(roundTrip(nested(10000)),
            "ERROR: json: cannot unmarshal array into value of type object");
}

TEST(JsonTest, LookupAndReplace) {
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson("{\"version\":{\"x\":1},\"b\":{\"c\":[1],\"c\":\"0\"},\"Version\":2}",
                             &doc, &err))
      << err;
  json::Value* version = doc.findMember(doc.root(), "version");
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->isObject());
  EXPECT_EQ(doc.findMember(doc.root(), "versio"), nullptr);
  EXPECT_EQ(doc.findMember(doc.root(), "versionx"), nullptr);
  EXPECT_EQ(doc.findMember(doc.root(), "x"), nullptr);  // top level only
  json::Value* b = doc.findMember(doc.root(), "b");
  ASSERT_NE(b, nullptr);
  json::Value* c = doc.findMember(*b, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(doc.findMember(*c, "c"), nullptr);  // a text has no members

  // Replacement takes any bytes; the writer escapes what it must.
  doc.setText(version, "1.2.3-rc<2");
  doc.setText(c, std::string("\xE2\x80\xA8\xFF\"\x01\xF0\x9F\x98\x80", 10));
  std::string out;
  ASSERT_TRUE(json::writeJson(doc, &out, &err)) << err;
  EXPECT_EQ(out,
            "{\"Version\":2,\"b\":{\"c\":\"\\u2028\\ufffd\\\"\\u0001"
            "\xF0\x9F\x98\x80\"},\"version\":\"1.2.3-rc\\u003c2\"}");

  json::Document none;
  ASSERT_TRUE(json::readJson("null", &none, &err));
  EXPECT_EQ(none.findMember(none.root(), "a"), nullptr);
}

// Keys that a member cannot refer to by offset and length in the input (one
// too long, one decoded into the arena because of invalid UTF-8) sort, win
// when repeated and are found like any other, beside one just short enough.
TEST(JsonTest, KeysKeptApartFromTheInput) {
  const std::string longest(json::Member::kKeyLengthLimit - 1, 'k');
  const std::string tooLong(json::Member::kKeyLengthLimit, 'k');
  std::string in = "{\"z\":1,\"" + tooLong + "\":2,\"\xFF\":3,\"" + longest + "\":4,\"a\":5,\"" +
                   tooLong + "\":6,\"\xEF\xBF\xBD\":7}";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
  for (const auto& [key, value] :
       {std::pair{std::string("a"), 5}, std::pair{longest, 4}, std::pair{tooLong, 6},
        std::pair{std::string("z"), 1}, std::pair{std::string("\xEF\xBF\xBD"), 7}}) {
    json::Value* v = doc.findMember(doc.root(), key);
    ASSERT_NE(v, nullptr) << key.size();
    EXPECT_EQ(doc.number(*v), value) << key.size();
  }
  std::string out;
  ASSERT_TRUE(json::writeJson(doc, &out, &err)) << err;
  // "\xFF" reads as U+FFFD, which repeats the last key.
  EXPECT_TRUE(out ==
              "{\"a\":5,\"" + longest + "\":4,\"" + tooLong + "\":6,\"z\":1,\"\xEF\xBF\xBD\":7}");
}

// A large object for the model test: its text, its canonical form, and the
// value of each decoded key.
struct LargeObject {
  std::string text;
  std::string canonical;
  std::map<std::string, int> values;
};

// Keys from `stems` with a number and, now and then, a NUL byte appended,
// in random order with repeats.
LargeObject makeLargeObject(const std::vector<std::string>& stems, unsigned seed) {
  std::mt19937 rng(seed);
  std::map<std::string, std::pair<std::string, int>> model;  // decoded key -> (as written, value)
  LargeObject o;
  o.text = "{";
  for (int i = 0; i < 100000; ++i) {
    std::string key = stems[rng() % stems.size()];
    key += std::to_string(rng() % 20000);
    if (rng() % 4096 == 0) key.clear();  // the empty key, now and then
    std::string written = key;           // also the key's canonical form
    if (rng() % 8 == 0) {
      key += '\0';
      written += "\\u0000";
    }
    model[key] = {written, i};
    o.text += i > 0 ? ",\"" : "\"";
    o.text += written;
    o.text += "\":";
    o.text += std::to_string(i);
  }
  o.text += "}";
  o.canonical = "{";
  for (const auto& [key, entry] : model) {
    o.canonical += o.canonical.size() > 1 ? ",\"" : "\"";
    o.canonical += entry.first;
    o.canonical += "\":";
    o.canonical += std::to_string(entry.second);
    o.values[key] = entry.second;
  }
  o.canonical += "}";
  return o;
}

TEST(JsonTest, LargeObjectsAgreeWithMapModel) {
  // Many members in shuffled order with repeats: sorting, last-wins and
  // lookup must agree with a map filled in document order. The keys share
  // long prefixes, end in NUL bytes, hold non-ASCII text or run past the
  // sort's cached key bytes, so that the full keys must often decide. In the
  // second object all keys share a stem, which the sort sets aside as their
  // common prefix; both objects go through one reader, which keeps its sort
  // scratch from one to the next.
  LargeObject mixed = makeLargeObject(
      {"k", "node_modules/stream-", "\xC3\xA9", "", "a-stem-longer-than-the-cached-key-bytes-"}, 7);
  LargeObject shared = makeLargeObject(
      {"node_modules/stream-", "node_modules/stream-parser-with-a-rather-long-name-"}, 8);
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson("{\"a\":" + mixed.text + ",\"b\":" + shared.text + "}", &doc, &err))
      << err;
  for (const auto& [name, object] : {std::pair{"a", &mixed}, std::pair{"b", &shared}}) {
    SCOPED_TRACE(name);
    json::Value* v = doc.findMember(doc.root(), name);
    ASSERT_NE(v, nullptr);
    for (const auto& [key, value] : object->values) {
      json::Value* member = doc.findMember(*v, key);
      ASSERT_NE(member, nullptr) << key;
      EXPECT_EQ(doc.number(*member), value) << key;
    }
    EXPECT_EQ(doc.findMember(*v, "node_modules/stream-"), nullptr);
  }
  std::string out;
  ASSERT_TRUE(json::writeJson(doc, &out, &err)) << err;
  EXPECT_EQ(out, "{\"a\":" + mixed.canonical + ",\"b\":" + shared.canonical + "}");
}

// Keys of up to 20 bytes from 'a', 'b' and NUL: many are equal, prefixes of
// one another or equal but for trailing NUL bytes, at every length around
// the seven- and eight-byte steps in which objects are sorted. Objects of
// every small size (each way small objects are sorted) and some large ones,
// with the members' order and last-wins checked against a map filled in
// document order.
TEST(JsonTest, ObjectsOfShortAlphabetKeysAgreeWithMapModel) {
  std::mt19937 rng(11);
  std::vector<int> sizes;
  for (int size = 0; size <= 33; ++size) sizes.push_back(size);
  for (int size : {40, 200, 3000}) sizes.push_back(size);
  for (int size : sizes) {
    for (int round = 0; round < 20; ++round) {
      std::map<std::string, int> model;
      std::string in = "{";
      for (int i = 0; i < size; ++i) {
        std::string key(rng() % 21, 'a');
        for (char& c : key) c = "ab\0"[rng() % 3];
        model[key] = i;
        in += i > 0 ? ",\"" : "\"";
        for (char c : key) in += c == '\0' ? std::string("\\u0000") : std::string(1, c);
        in += "\":" + std::to_string(i);
      }
      in += "}";
      std::string expected = "{";
      for (const auto& [key, value] : model) {
        expected += expected.size() > 1 ? ",\"" : "\"";
        for (char c : key) expected += c == '\0' ? std::string("\\u0000") : std::string(1, c);
        expected += "\":" + std::to_string(value);
      }
      expected += "}";
      ASSERT_EQ(roundTrip(in), expected) << "size " << size << " round " << round;
    }
  }
}

}  // namespace
