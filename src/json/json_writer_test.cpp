// The JSON writer against sinks that refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "json/json.h"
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

}  // namespace
