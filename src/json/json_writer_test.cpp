// The JSON writer against sinks that refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "json/json.h"
#include "json/json_round_trip_testing.h"
#include "json/json_scan.h"
#include "support/byte_sink.h"

namespace {

// A sink that refuses stops the writer: it fails with no error text and
// hands nothing on after the refusal; what the sink took is the start of
// the output, in pieces of at most a megabyte.
TEST(JsonWriter, RefusingSinkStopsTheWriter) {
  std::string in = "{\"a\":[";
  for (int i = 0; i < 5000; ++i) {
    in.append(i > 0 ? ",\"" : "\"").append(800, static_cast<char>('a' + i % 26)).append("\"");
  }
  in += "],\"b\":1}";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
  std::string want;
  ASSERT_TRUE(json::writeJson(doc, &want, &err)) << err;
  ASSERT_GT(want.size(), size_t{3} << 20);  // enough for several pieces

  struct RefusingSink : support::ByteSink {
    size_t accepted;  // pieces taken before the refusal
    size_t calls = 0;
    size_t largest = 0;
    std::string taken;
    explicit RefusingSink(size_t n) : accepted(n) {}
    bool write(std::string_view piece) override {
      largest = std::max(largest, piece.size());
      if (calls++ == accepted) return false;
      taken.append(piece);
      return true;
    }
  };
  for (size_t accepted : {0, 1, 2}) {
    SCOPED_TRACE("refused after " + std::to_string(accepted));
    RefusingSink sink(accepted);
    err = "stale";
    EXPECT_FALSE(json::writeJson(doc, sink, &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(sink.calls, accepted + 1);
    EXPECT_LE(sink.largest, size_t{1} << 20);
    EXPECT_TRUE(want.compare(0, sink.taken.size(), sink.taken) == 0);
  }
}

// The children of a large object are fetched ahead while it is written,
// some read for the arrays they hold: every shape of child (texts, empty
// and nested containers, arrays at the first and the last member, a large
// object inside a large object) is written as it was read, when the input
// is canonical already.
TEST(JsonWriter, LargeObjectsOfEveryShapeOfChild) {
  std::string in = "{";
  for (int i = 0; i < 40; ++i) {
    std::string key = std::to_string(100 + i);
    std::string child;
    switch (i % 8) {
      case 0:
        child = "[1,[2,[]],{}]";
        break;
      case 1:
        child = "{\"a\":[],\"b\":{\"c\":[true,null],\"d\":{}},\"e\":[\"x\"]}";
        break;
      case 2:
        child = "{}";
        break;
      case 3:
        child = "\"text of some length, past sixteen bytes\"";
        break;
      case 4:
        child = "{\"a\":{\"b\":{\"c\":[1]}},\"z\":[[],[0.5]]}";
        break;
      case 5:
        child = "[]";
        break;
      case 6:
        child = "false";
        break;
      default:
        child = "{";
        for (int j = 0; j < 20; ++j) {
          child +=
              (j > 0 ? ",\"" : "\"") + std::to_string(10 + j) + "\":[" + std::to_string(j) + "]";
        }
        child += "}";
        break;
    }
    in.append(i > 0 ? ",\"" : "\"").append(key).append("\":").append(child);
  }
  in += "}";
  EXPECT_EQ(json::testing::roundTrip(in), in);
}

#if defined(__SSE2__)
// The writer's block scan stops at exactly the bytes that are escaped or
// checked one by one, every byte value at every position.
TEST(JsonWriter, BlockScanStopsAtExactlyTheSpecialBytes) {
  for (int b = 0; b < 256; ++b) {
    for (bool checkUtf8 : {false, true}) {
      bool special = b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&' ||
                     b == 0xE2 || (checkUtf8 && b >= 0x80);
      for (int at = 0; at < 16; ++at) {
        char bytes[16];
        std::memset(bytes, 'a', sizeof bytes);
        bytes[at] = static_cast<char>(b);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        ASSERT_EQ(json::scan::writerStops(v, checkUtf8), special ? 1U << at : 0U)
            << "byte " << b << " at " << at << (checkUtf8 ? " checking UTF-8" : "");
      }
    }
  }
}
#endif

}  // namespace
