// Fuzz target for the JSON reader and writer.
//
// Paths: the plain path (one thread, nothing split) is the reference. With
// every large-file path taken from the smallest input (reading in two halves
// split past a point the input picks, the block helper, packed-key sorting,
// writing in two halves, large buffers), reading must give the same error
// or a document written to the same bytes, and writing any document must
// give the same bytes. The same holds when no helper thread can be started.
//
// Stability: read, write, read, write gives the same bytes twice. A member
// replaced by arbitrary bytes from the input must still be written as valid
// JSON; its invalid UTF-8 comes out as \ufffd escapes, which read back as
// U+FFFD, so only the document read back from that output has to be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const json::LargeFileOptions kSimple = json::LargeFileOptions::simple();

// Writes `doc` the plain way.
std::string write(const json::Document& doc, const json::LargeFileOptions& options = kSimple) {
  std::string out;
  std::string err;
  check(json::writeJson(doc, &out, &err, options));
  return out;
}

// Writes `doc` and reads the bytes back into `*again`.
std::string writeAndRead(const json::Document& doc, json::Document* again) {
  std::string out = write(doc);
  std::string err;
  check(json::readJson(out, again, &err, kSimple));
  return out;
}

// Writes `doc`, reads the bytes back, writes again; both writes must agree.
void checkStable(const json::Document& doc) {
  json::Document again;
  std::string first = writeAndRead(doc, &again);
  json::Document third;
  check(writeAndRead(again, &third) == first);
}

// Reads `input` with `options` and writes the document with them; returns
// the bytes or the error.
std::string readAndWrite(std::string_view input, const json::LargeFileOptions& options) {
  json::Document doc;
  std::string err;
  if (!json::readJson(std::string(input), &doc, &err, options)) return "ERROR: " + err;
  return write(doc, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  json::LargeFileOptions fast = json::LargeFileOptions::always();
  fast.splitReadAt = size > 0 ? data[size - 1] * size / 256 : 0;

  json::Document doc;
  std::string err;
  std::string plain;
  if (json::readJson(std::string(input), &doc, &err, kSimple)) {
    plain = write(doc);
  } else {
    check(!err.empty() && err.find('\n') == std::string::npos);
    plain = "ERROR: " + err;
  }
  check(readAndWrite(input, fast) == plain);
  json::LargeFileOptions noHelpers = fast;
  noHelpers.helperThreads = false;
  check(readAndWrite(input, noHelpers) == plain);
  if (plain.starts_with("ERROR: ")) return 0;

  check(write(doc, fast) == plain);
  checkStable(doc);
  if (json::Value* v = doc.findMember(doc.root(), "version")) {
    doc.setText(v, input.substr(0, 64));
    std::string replaced = write(doc);
    check(write(doc, fast) == replaced);
    json::Document again;
    writeAndRead(doc, &again);
    checkStable(again);
  }
  return 0;
}
