// The JSON document's lookup and replacement, and the JSON writer.
#include "targets/json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/memory.h"
#include "targets/json_scan.h"
#include "targets/json_utf8.h"

namespace json {
namespace {

void appendEscapedByte(uint8_t c, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out->append("\\\"", 2);
      return;
    case '\\':
      out->append("\\\\", 2);
      return;
    case '\n':
      out->append("\\n", 2);
      return;
    case '\r':
      out->append("\\r", 2);
      return;
    case '\t':
      out->append("\\t", 2);
      return;
    default:
      break;
  }
  char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out->append(buf, 6);
}

// Writes `s` as a quoted JSON string. `valid` tells that `s` is known to be
// valid UTF-8, which spares the sequence checks.
void appendText(std::string_view s, bool valid, std::string* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* e = p + s.size();
  const uint8_t* run = p;
  auto flush = [&] {
    out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  };
  out->push_back('"');
  for (;;) {
    p = scan::skipCopyable(p, e, !valid);
    if (p == e) break;
    uint8_t c = *p;
    if (c < 0x80) {
      flush();
      appendEscapedByte(c, out);
      run = ++p;
      continue;
    }
    size_t n = valid ? 3 : utf8::sequenceLength(p, e);  // valid: c is 0xE2
    if (n == 0) {
      flush();
      out->append("\\ufffd", 6);
      run = ++p;
      continue;
    }
    if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      flush();
      out->append(p[2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      run = p += 3;
      continue;
    }
    p += n;
  }
  flush();
  out->push_back('"');
}

// Writes the finite, non-zero `x` in its shortest form: the fewest
// significant digits that read back as `x`, in plain decimal notation, or in
// exponent notation when x is below 1e-6 or at least 1e21 in magnitude.
void appendNonZero(double x, std::string* out) {
  char buf[40];
  double ax = std::fabs(x);
  if (ax < 9007199254740992.0 && ax == std::floor(ax)) {
    // Integers below 2^53 are exact, so their digits are the shortest.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
    out->append(buf, static_cast<size_t>(r.ptr - buf));
    return;
  }
  // "-d.ddde+XX": the shortest digits and the decimal exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* q = buf;
  bool negative = *q == '-';
  if (negative) ++q;
  char digits[24];
  size_t count = 0;
  digits[count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) digits[count++] = *q;
  }
  ++q;  // 'e'
  bool negativeExp = *q++ == '-';
  int exp = 0;
  for (; q < r.ptr; ++q) exp = exp * 10 + (*q - '0');
  if (negativeExp) exp = -exp;

  char text[48];
  char* o = text;
  if (negative) *o++ = '-';
  if (exp < -6 || exp >= 21) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      for (size_t i = 1; i < count; ++i) *o++ = digits[i];
    }
    *o++ = 'e';
    *o++ = negativeExp ? '-' : '+';
    o = std::to_chars(o, text + sizeof text, negativeExp ? -exp : exp).ptr;
  } else if (exp < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = -1; i > exp; --i) *o++ = '0';
    for (size_t i = 0; i < count; ++i) *o++ = digits[i];
  } else {
    size_t intDigits = static_cast<size_t>(exp) + 1;
    for (size_t i = 0; i < intDigits; ++i) *o++ = i < count ? digits[i] : '0';
    if (count > intDigits) {
      *o++ = '.';
      for (size_t i = intDigits; i < count; ++i) *o++ = digits[i];
    }
  }
  out->append(text, static_cast<size_t>(o - text));
}

bool appendNumber(double x, std::string* out, std::string* err) {
  if (!std::isfinite(x)) {
    *err = "cannot write the number ";
    *err += std::isnan(x) ? "NaN" : x > 0 ? "+Inf" : "-Inf";
    *err += ": JSON numbers are finite";
    return false;
  }
  if (x == 0) {
    out->append(std::signbit(x) ? "-0" : "0");
  } else {
    appendNonZero(x, out);
  }
  return true;
}

constexpr uint64_t kPrefetchDistance = 4;

// Asks for the memory that writing `v` will read first.
void prefetch(const Document& doc, const Value& v) {
  switch (v.kind()) {
    case Kind::kString:
      __builtin_prefetch(doc.text(v).data());
      break;
    case Kind::kArray:
      if (v.size() > 0) __builtin_prefetch(&doc.element(v, 0));
      break;
    case Kind::kObject:
      if (v.size() > 0) __builtin_prefetch(&doc.member(v, 0));
      break;
    default:
      break;
  }
}

}  // namespace

double Document::number(const Value& v) const { return std::bit_cast<double>(v.payload); }

Value* Document::findMember(const Value& object, std::string_view key) {
  if (!object.isObject()) return nullptr;
  size_t lo = 0;
  size_t hi = object.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    Member& m = members_[object.payload + mid];
    int c = text(m.key).compare(key);
    if (c == 0) return &m.value;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

void Document::setText(Value* value, std::string_view text) {
  size_t offset = arena_.size();
  arena_.append(text);
  *value = Value::make(Kind::kString, offset, text.size(), Value::kInArena);
}

bool writeJson(const Document& doc, std::string* out, std::string* err) {
  out->clear();
  // Canonical output is rarely larger than its input; room that stays unused
  // costs no memory, since its pages are never touched.
  out->reserve(doc.inputSize() + 16);
  platform::preferLargePages(out->data(), out->capacity());

  struct Frame {
    Value container;
    uint64_t next;  // index of the next child to write
  };
  std::vector<Frame> stack;

  // Writes a scalar whole, or opens a container and pushes its frame.
  auto emit = [&](const Value& v) {
    switch (v.kind()) {
      case Kind::kNull:
        out->append("null", 4);
        return true;
      case Kind::kFalse:
        out->append("false", 5);
        return true;
      case Kind::kTrue:
        out->append("true", 4);
        return true;
      case Kind::kNumber:
        return appendNumber(doc.number(v), out, err);
      case Kind::kString:
        appendText(doc.text(v), (v.meta & Value::kValidUtf8) != 0, out);
        return true;
      case Kind::kArray:
      case Kind::kObject: {
        bool object = v.kind() == Kind::kObject;
        if (v.size() == 0) {
          out->append(object ? "{}" : "[]", 2);
        } else {
          out->push_back(object ? '{' : '[');
          stack.push_back(Frame{v, 0});
        }
        return true;
      }
    }
    return true;
  };

  bool ok = emit(doc.root());
  while (ok && !stack.empty()) {
    Frame& f = stack.back();
    bool object = f.container.kind() == Kind::kObject;
    if (f.next == f.container.size()) {
      out->push_back(object ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (f.next > 0) out->push_back(',');
    // The texts of a large document are read in key order, not in the order
    // of the input, so they are fetched a few children ahead.
    if (uint64_t ahead = f.next + kPrefetchDistance; ahead < f.container.size()) {
      if (object) {
        const Member& m = doc.member(f.container, ahead);
        prefetch(doc, m.key);
        prefetch(doc, m.value);
      } else {
        prefetch(doc, doc.element(f.container, ahead));
      }
    }
    const Value* child;
    if (object) {
      const Member& m = doc.member(f.container, f.next);
      appendText(doc.text(m.key), (m.key.meta & Value::kValidUtf8) != 0, out);
      out->push_back(':');
      child = &m.value;
    } else {
      child = &doc.element(f.container, f.next);
    }
    ++f.next;
    ok = emit(*child);  // may push a frame; `f` is not used after this
  }
  if (!ok) out->clear();
  return ok;
}

}  // namespace json
