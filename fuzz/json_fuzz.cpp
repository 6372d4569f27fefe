// Fuzz target for the JSON reader and writer.
//
// Errors are one line of text. The members of every object are in
// ascending byte order of their keys, each key once.
//
// Blanks: an input read without error reads to the same document with its
// blanks between tokens taken out, and so do the written bytes indented (a
// line end and `step` spaces per level after each opening bracket and comma
// and before each closing one, a space after each colon).
//
// Stability: read, write, read, write gives the same bytes twice. A member
// replaced by arbitrary bytes from the input must still be written as valid
// JSON; its invalid UTF-8 comes out as \ufffd escapes, which read back as
// U+FFFD, so only the document read back from that output has to be stable.
//
// Numbers: the quick cases of reading and writing agree with the general
// conversions, on every number literal in the input (wherever it stands),
// on every number read and on the input's first eight bytes as a double.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/json_number.h"
#include "json/json_round_trip_testing.h"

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

// `json`, valid JSON, without the blanks between its tokens.
std::string withoutBlanks(std::string_view json) {
  std::string out;
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '"') {
      size_t end = i + 1;
      while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      out.append(json.substr(i, end + 1 - i));
      i = end;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

// `compact`, valid JSON as the writer writes it, indented as above.
std::string indent(std::string_view compact, size_t step) {
  std::string out;
  size_t depth = 0;
  auto lineEnd = [&] {
    out += '\n';
    out.append(depth * step, ' ');
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    char c = compact[i];
    if (c == '"') {
      // Copy the string whole, escapes and all.
      size_t end = i + 1;
      while (compact[end] != '"') end += compact[end] == '\\' ? 2 : 1;
      out.append(compact.substr(i, end + 1 - i));
      i = end;
      continue;
    }
    if (c == '}' || c == ']') {
      --depth;
      lineEnd();
    }
    out += c;
    if (c == '{' || c == '[') {
      ++depth;
      lineEnd();
    } else if (c == ',') {
      lineEnd();
    } else if (c == ':') {
      out += ' ';
    }
  }
  return out;
}

// Reads `compact` indented by `step` and checks it writes as `compact`.
void checkIndented(const std::string& compact, size_t step) {
  json::Document doc;
  std::string err;
  check(json::readJson(indent(compact, step), &doc, &err));
  check(write(doc) == compact);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` follows the JSON number grammar.
bool isNumberLiteral(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.' && (++i, !digits())) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// Both readings of `literal` agree: both fail, or give the same bits.
void checkParse(std::string_view literal) {
  double quick = 0;
  double general = 0;
  bool quickOk = json::parseNumber(literal, &quick);
  check(quickOk == json::parseNumberGeneral(literal, &general));
  check(!quickOk || std::bit_cast<uint64_t>(quick) == std::bit_cast<uint64_t>(general));
}

// Both writings of the finite `x` agree, and the text reads back as `x`.
void checkFormat(double x) {
  char quick[json::kMaxNumberText];
  char general[json::kMaxNumberText];
  size_t size = static_cast<size_t>(json::formatNumber(x, quick) - quick);
  check(size == static_cast<size_t>(json::formatNumberGeneral(x, general) - general));
  check(std::memcmp(quick, general, size) == 0);
  double back = 0;
  check(json::parseNumber(std::string_view(quick, size), &back));
  check(std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(x));
}

// Compares the conversions on each run of bytes that may make up a number
// and follows the number grammar.
void checkNumberLiterals(std::string_view input) {
  auto inNumber = [](char c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  };
  for (size_t i = 0; i < input.size();) {
    size_t end = i;
    while (end < input.size() && inNumber(input[end])) ++end;
    if (end > i && isNumberLiteral(input.substr(i, end - i))) checkParse(input.substr(i, end - i));
    i = end == i ? i + 1 : end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  checkNumberLiterals(input);
  if (size >= 8) {
    double x;
    std::memcpy(&x, data, 8);
    if (std::isfinite(x)) checkFormat(x);
  }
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
    if (v.kind() == json::Kind::kNumber) checkFormat(doc.number(v));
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
  std::string compact = write(doc);
  {
    json::Document bare;
    check(json::readJson(withoutBlanks(input), &bare, &err));
    check(write(bare) == compact);
  }
  checkIndented(compact, 2);
  checkIndented(compact, 1 + size % 19);
  if (json::Value* v = doc.findMember(doc.root(), "version")) {
    doc.setText(v, input.substr(0, 64));
    json::Document again;
    writeAndRead(doc, &again);
    checkStable(again);
  }
  return 0;
}
