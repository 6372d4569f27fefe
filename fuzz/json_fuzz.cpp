// Fuzz target for the JSON reader and writer.
//
// Errors are one line of text. The members of every object are in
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
#include <vector>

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
  // Every object, at any depth, has its members in strictly ascending order.
  std::vector<const json::Value*> open{&doc.root()};
  while (!open.empty()) {
    const json::Value& v = *open.back();
    open.pop_back();
    if (v.kind() == json::Kind::kArray) {
      for (size_t i = 0; i < v.size(); ++i) open.push_back(&doc.element(v, i));
    } else if (v.isObject()) {
      for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) check(doc.key(doc.member(v, i - 1)) < doc.key(doc.member(v, i)));
        open.push_back(&doc.member(v, i).value);
      }
    }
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
