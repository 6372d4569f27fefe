// Fuzz target for the JSON reader and writer. For any input the reader must
// either fail with a one-line error or give a document whose canonical bytes
// read back to the same document: read, write, read, write gives the same
// bytes twice. A member replaced by arbitrary bytes from the input must still
// be written as valid JSON; its invalid UTF-8 comes out as \ufffd escapes,
// which read back as U+FFFD, so only the document read back from that output
// has to be stable. Read in two halves at once, split at a comma that ends a
// line past a point the input picks, the result must be that of a reading
// from the start: the same bytes written, or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "targets/json.h"
#include "targets/json_split.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Writes `doc` and reads the bytes back into `*again`.
std::string writeAndRead(const json::Document& doc, json::Document* again) {
  std::string out;
  std::string err;
  check(json::writeJson(doc, &out, &err));
  check(json::readJson(out, again, &err));
  return out;
}

// Writes `doc`, reads the bytes back, writes again; both writes must agree.
void checkStable(const json::Document& doc) {
  json::Document again;
  std::string first = writeAndRead(doc, &again);
  json::Document third;
  check(writeAndRead(again, &third) == first);
}

// Reads `input` split from byte `from`; returns the bytes written or the error.
std::string readSplit(std::string_view input, size_t from) {
  json::Document doc;
  std::string err;
  if (!json::readJsonSplitAt(std::string(input), from, &doc, &err)) return "ERROR: " + err;
  std::string out;
  check(json::writeJson(doc, &out, &err));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t from = size > 0 ? data[size - 1] * size / 256 : 0;
  json::Document doc;
  std::string err;
  if (!json::readJson(std::string(input), &doc, &err)) {
    check(!err.empty() && err.find('\n') == std::string::npos);
    check(readSplit(input, from) == "ERROR: " + err);
    return 0;
  }
  std::string whole;
  check(json::writeJson(doc, &whole, &err));
  check(readSplit(input, from) == whole);
  checkStable(doc);
  if (json::Value* v = doc.findMember(doc.root(), "version")) {
    doc.setText(v, input.substr(0, 64));
    json::Document again;
    writeAndRead(doc, &again);
    checkStable(again);
  }
  return 0;
}
