// Fuzz target for the JSON reader and writer.
//
// Errors are one line of text. The members of the top level are in
// ascending byte order of their keys, each key once.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  json::Document doc;
  std::string err;
  if (!json::readJson(std::string(input), &doc, &err)) {
    check(!err.empty() && err.find('\n') == std::string::npos);
    return 0;
  }
  const json::Value& root = doc.root();
  for (size_t i = 1; root.isObject() && i < root.size(); ++i) {
    check(doc.key(doc.member(root, i - 1)) < doc.key(doc.member(root, i)));
  }
  checkStable(doc);
  if (json::Value* v = doc.findMember(doc.root(), "version")) {
    doc.setText(v, input.substr(0, 64));
    json::Document again;
    writeAndRead(doc, &again);
    checkStable(again);
  }
  return 0;
}
