// Fuzz target for the JSON reader and writer.
//
// Paths: the plain path (every object sorted by comparing its keys) is the
// reference. With the packed-key sort taken for every object, reading must
// give the same error or a document written to the same bytes.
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

std::string write(const json::Document& doc) {
  std::string out;
  std::string err;
  check(json::writeJson(doc, &out, &err));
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

// Reads `input` with `options` and writes the document; returns the bytes or
// the error.
std::string readAndWrite(std::string_view input, const json::LargeFileOptions& options) {
  json::Document doc;
  std::string err;
  if (!json::readJson(std::string(input), &doc, &err, options)) return "ERROR: " + err;
  return write(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const json::LargeFileOptions fast = json::LargeFileOptions::always();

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
  if (plain.starts_with("ERROR: ")) return 0;

  checkStable(doc);
  if (json::Value* v = doc.findMember(doc.root(), "version")) {
    doc.setText(v, input.substr(0, 64));
    json::Document again;
    writeAndRead(doc, &again);
    checkStable(again);
  }
  return 0;
}
