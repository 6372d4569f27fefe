// The packed sort of large objects against the plain comparison sort: every
// choice of LargeFileOptions must give the same bytes.
#include "json/json_large_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/json.h"
#include "json_large_documents.h"
#include "support/byte_sink.h"

namespace {

using testing_util::DocumentMaker;
using testing_util::firstDifference;
using testing_util::plain;
using testing_util::Variant;
using testing_util::variants;

// Reads `in` with `options` and writes it back; the bytes or the error.
std::string roundTrip(const std::string& in, const json::LargeFileOptions& options) {
  json::Document doc;
  std::string err;
  if (!json::readJson(in, &doc, &err, options)) return "ERROR: " + err;
  std::string out;
  if (!json::writeJson(doc, &out, &err)) return "WRITE ERROR: " + err;
  return out;
}

// Compares every variant with the reference on `in`.
void expectSameBytes(const std::string& in) {
  std::string want = roundTrip(in, plain());
  ASSERT_FALSE(want.starts_with("ERROR")) << want;
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.name);
    std::string got = roundTrip(in, v.options);
    EXPECT_TRUE(got == want) << firstDifference(got, want);
  }
}

TEST(JsonLargeFile, GeneratedDocumentsGiveTheSameBytesOnEveryPath) {
  struct Layout {
    const char* name;
    std::vector<size_t> sizes;  // of the large top-level containers
    int wrap;
    size_t childSize;
  };
  // Objects around the size from which the packed sort is taken by default
  // (33 members), large ones side by side, nested, and containers of
  // containers.
  static const Layout kLayouts[] = {
      {"just below the packed size", {32}, 0, 0},
      {"at the packed size", {33}, 0, 0},
      {"thousands", {8192}, 0, 0},
      {"side by side", {4095, 33, 8192}, 0, 0},
      {"many children, many small containers", {8192, 1, 0, 2, 4095}, 0, 0},
      {"nested one and two deep", {4096, 8192}, 2, 0},
      {"containers of containers", {4096, 4095}, 0, 8},
  };
  for (const Layout& layout : kLayouts) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(layout.name) + ", seed " + std::to_string(seed));
      DocumentMaker maker(seed);
      std::string in = maker.make(layout.sizes, layout.wrap, layout.childSize);
      expectSameBytes(in);
    }
  }
}

// A sink that refuses stops the writer: it fails with no error text and
// hands nothing on after the refusal; what the sink took is the start of
// the output, in pieces of at most a megabyte.
TEST(JsonLargeFile, RefusingSinkStopsTheWriter) {
  std::string in = "{\"a\":[";
  for (int i = 0; i < 5000; ++i) {
    in.append(i > 0 ? ",\"" : "\"").append(800, static_cast<char>('a' + i % 26)).append("\"");
  }
  in += "],\"b\":1}";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err, plain())) << err;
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
