// The large-file paths of the JSON engine against the plain path: every
// choice of LargeFileOptions, with or without helper threads, must give
// the same bytes.
#include "json/json_large_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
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

// Reads `in` and writes it back with `options`; the bytes or the error.
std::string roundTrip(const std::string& in, const json::LargeFileOptions& options) {
  json::Document doc;
  std::string err;
  if (!json::readJson(in, &doc, &err, options)) return "ERROR: " + err;
  std::string out;
  if (!json::writeJson(doc, &out, &err, options)) return "WRITE ERROR: " + err;
  return out;
}

// Compares every variant with the reference on `in`: reading and writing
// with the variant's options, and writing the reference's document.
void expectSameBytes(const std::string& in, size_t splitReadAt) {
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err, plain())) << err;
  std::string want;
  ASSERT_TRUE(json::writeJson(doc, &want, &err, plain())) << err;
  for (const Variant& v : variants(splitReadAt)) {
    SCOPED_TRACE(v.name);
    std::string got = roundTrip(in, v.options);
    EXPECT_TRUE(got == want) << "read and written: " << firstDifference(got, want);
    ASSERT_TRUE(json::writeJson(doc, &got, &err, v.options)) << err;
    EXPECT_TRUE(got == want) << "written: " << firstDifference(got, want);
  }
}

// A document that the two-halves writer split at the middle of "b" used to
// end the first half at the middle of "a", which has as many children
// before its end: most of "a" and the start of "b" went missing.
TEST(JsonLargeFile, ContainerBeforeTheSplitOneIsWrittenWhole) {
  std::string a;
  std::string b;
  for (int i = 0; i < 4000; ++i) a.append(i > 0 ? "," : "").append(std::to_string(i));
  for (int i = 0; i < 5000; ++i) b.append(i > 0 ? "," : "").append(std::to_string(i));
  std::string in = "{\"a\":[" + a + "],\"b\":[" + b + "],\"version\":\"1.0.0\"}";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
  doc.setText(doc.findMember(doc.root(), "version"), "1.2.3");
  std::string out;
  ASSERT_TRUE(json::writeJson(doc, &out, &err)) << err;
  std::string want = "{\"a\":[" + a + "],\"b\":[" + b + "],\"version\":\"1.2.3\"}";
  EXPECT_TRUE(out == want) << firstDifference(out, want);
}

TEST(JsonLargeFile, GeneratedDocumentsGiveTheSameBytesOnEveryPath) {
  struct Layout {
    const char* name;
    std::vector<size_t> sizes;  // of the large top-level containers
    int wrap;
    size_t childSize;
  };
  // Around the writer's split size (4096 children), side by side in any
  // order, ties, nested, and containers of containers.
  static const Layout kLayouts[] = {
      {"just below the split size", {4095}, 0, 0},
      {"at the split size", {4096}, 0, 0},
      {"twice the split size", {8192}, 0, 0},
      {"side by side", {4095, 4096, 8192}, 0, 0},
      {"equal sizes", {4096, 4096}, 0, 0},
      {"the smaller one first", {4000, 5000}, 0, 0},
      {"many children, many small containers", {8192, 1, 0, 2, 4095}, 0, 0},
      {"nested one and two deep", {4096, 8192}, 2, 0},
      {"containers of containers", {4096, 4095}, 0, 8},
  };
  for (const Layout& layout : kLayouts) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(std::string(layout.name) + ", seed " + std::to_string(seed));
      DocumentMaker maker(seed);
      std::string in = maker.make(layout.sizes, layout.wrap, layout.childSize);
      expectSameBytes(in, in.size() * seed / 4);
    }
  }
}

// A sink that refuses stops the writer on every path: it fails with no
// error text and hands nothing on after the refusal; what the sink took is
// the start of the output, in pieces of at most a megabyte.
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
  ASSERT_TRUE(json::writeJson(doc, &want, &err, plain())) << err;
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
  for (const Variant& v : variants(in.size() / 2)) {
    for (size_t accepted : {0, 1, 2}) {
      SCOPED_TRACE(std::string(v.name) + ", refused after " + std::to_string(accepted));
      RefusingSink sink(accepted);
      err = "stale";
      EXPECT_FALSE(json::writeJson(doc, sink, &err, v.options));
      EXPECT_EQ(err, "");
      EXPECT_EQ(sink.calls, accepted + 1);
      EXPECT_LE(sink.largest, size_t{1} << 20);
      EXPECT_TRUE(want.compare(0, sink.taken.size(), sink.taken) == 0);
    }
  }
}

// A sink that throws (running out of memory) while the other half is being
// encoded on a helper: the helper is joined and the exception reaches the
// caller, on every path.
TEST(JsonLargeFile, ThrowingSinkReachesTheCaller) {
  std::string in = "{\"a\":[";
  for (int i = 0; i < 5000; ++i) {
    in.append(i > 0 ? ",\"" : "\"").append(800, static_cast<char>('a' + i % 26)).append("\"");
  }
  in += "]}";
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err, plain())) << err;
  struct ThrowingSink : support::ByteSink {
    bool write(std::string_view) override { throw std::bad_alloc(); }
  };
  for (const Variant& v : variants(in.size() / 2)) {
    SCOPED_TRACE(v.name);
    ThrowingSink sink;
    EXPECT_THROW(json::writeJson(doc, sink, &err, v.options), std::bad_alloc);
  }
}

}  // namespace
