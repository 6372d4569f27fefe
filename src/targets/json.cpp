// The JSON document's lookup and replacement, and the JSON writer.
#include "targets/json.h"

#include <bit>
#include <vector>

#include "platform/memory.h"
#include "targets/json_number.h"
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
// valid UTF-8, which spares the sequence checks; bytes up to `readable` (at
// least the end of `s`) may be loaded.
void appendText(std::string_view s, bool valid, const char* readable, std::string* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* e = p + s.size();
  const uint8_t* limit = reinterpret_cast<const uint8_t*>(readable);
  const uint8_t* run = p;
  auto flush = [&] {
    out->append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  };
  out->push_back('"');
  for (;;) {
    p = scan::skipCopyable(p, e, limit, !valid);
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

  auto writeText = [&](const Value& v) {
    std::string_view text = doc.text(v);
    // A text inside the input may be read past its end, up to the input's.
    const char* readable =
        (v.meta & Value::kInArena) != 0 ? text.data() + text.size() : doc.inputEnd();
    appendText(text, (v.meta & Value::kValidUtf8) != 0, readable, out);
  };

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
        writeText(v);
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
      writeText(m.key);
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
