// The JSON reader: one scanner that walks the input byte by byte with an
// explicit stack of open arrays and objects (no recursion), checks the
// grammar and, unless the top level is already known to be refused, builds
// the values as it goes (the texts, keys and numbers themselves are made in
// json_reader_values.cpp).
//
// Grammar errors end the read at once. Decoding errors (a number too large)
// are remembered, the first one only, and returned at the end, so that a
// grammar error later in the input still wins.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "json/json.h"
#include "json/json_member_sort.h"
#include "json/json_reader_internal.h"
#include "json/json_scan.h"

namespace json {
namespace {

// How far ahead of the scan the input is fetched.
constexpr size_t kReadAhead = 2048;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first byte at or after `p` that is not a digit, or `e`. Eight bytes at
// a time where they can be read as one little-endian integer: a byte is a
// digit when its high half is 3 both as it is and with 6 added (which carries
// into the high half from ':' on). A carry out of a byte that is not a digit
// can only spoil the bytes after it, past the one found.
const char* skipDigits(const char* p, const char* e) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0U;
    constexpr uint64_t kDigitHalves = 0x3030303030303030U;
    constexpr uint64_t kSixes = 0x0606060606060606U;
    while (e - p >= 8) {
      uint64_t x = 0;
      std::memcpy(&x, p, 8);
      uint64_t others =
          ((x & kHighHalves) ^ kDigitHalves) | (((x + kSixes) & kHighHalves) ^ kDigitHalves);
      if (others != 0) return p + std::countr_zero(others) / 8;
      p += 8;
    }
  }
  while (p < e && isDigit(*p)) ++p;
  return p;
}

// The offending byte as the error texts show it: the character U+0000 to
// U+00FF with the byte's number, in single quotes.
std::string showByte(uint8_t b) {
  static const char kHex[] = "0123456789abcdef";
  std::string s = "'";
  // The quote, the backslash and the controls 0x07 to 0x0D (bell, backspace,
  // tab, line feed, vertical tab, form feed, carriage return) are shown as
  // a backslash and a letter.
  if (b == '\'' || b == '\\' || (b >= 0x07 && b <= 0x0D)) {
    s += '\\';
    s += b >= 0x07 && b <= 0x0D ? "abtnvfr"[b - 0x07] : static_cast<char>(b);
  } else if (b >= 0x20 && b < 0x7F) {
    s += static_cast<char>(b);
  } else if (b <= 0xA0 || b == 0xAD) {
    // The other controls below 0x20 are shown as \x escapes; DEL, the C1
    // controls, the no-break space and the soft hyphen, which are not
    // printable either, as \u escapes.
    s += b < 0x20 ? "\\x" : "\\u00";
    s += kHex[b >> 4];
    s += kHex[b & 0xF];
  } else {
    s += static_cast<char>(0xC0 | (b >> 6));
    s += static_cast<char>(0x80 | (b & 0x3F));
  }
  s += '\'';
  return s;
}

// Whether the two bytes at `p` are those of `pair`, compared at once.
bool isPair(const char* p, const char (&pair)[3]) {
  uint16_t have = 0;
  uint16_t want = 0;
  std::memcpy(&have, p, 2);
  std::memcpy(&want, pair, 2);
  return have == want;
}

const char* kindName(char first) {
  switch (first) {
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    default:
      return "number";
  }
}

}  // namespace

bool JsonReader::run(InputBytes input, Document* doc, std::string* err) {
  *doc = Document();
  doc->input_ = std::string_view(input.data != nullptr ? input.data : "", input.size);
  doc->holder_ = std::move(input.holder);
  bool ok = JsonReader(doc, input.data).read(err);
  if (!ok) *doc = Document();
  return ok;
}

bool JsonReader::syntaxError(const char* p, std::string_view context, std::string* err) const {
  uint8_t b = p == end_ ? ' ' : static_cast<uint8_t>(*p);
  *err = "invalid character ";
  *err += showByte(b);
  *err += ' ';
  *err += context;
  return false;
}

bool JsonReader::endOfInput(std::string* err) {
  *err = "unexpected end of JSON input";
  return false;
}

bool JsonReader::read(std::string* err) {
  const char* p = scan::skipBlanks(begin_, end_);
  if (p < end_ && *p != '{' && *p != 'n') {
    // The top level cannot be kept; only the grammar is checked.
    if (!parse<false>(p, err)) return false;
    *err = "json: cannot unmarshal ";
    *err += kindName(*p);
    *err += " into value of type object";
    return false;
  }
  if (!parse<true>(p, err)) return false;
  if (!decodeError_.empty()) {
    *err = decodeError_;
    return false;
  }
  return true;
}

// The common string, plain bytes up to the closing quote, is scanned here,
// inline in the parse loop; escapes and errors go on in scanStringTail.
inline JsonReader::Scanned JsonReader::scanString(const char* p, std::string* err) const {
  const uint8_t* e = reinterpret_cast<const uint8_t*>(end_);
  // The input is read once, front to back; asking for the bytes a little
  // ahead keeps the reads from waiting on memory at every new page. (A
  // prefetch past the end of the input is harmless: it never faults.)
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + kReadAhead));
  bool high = false;  // a byte of 0x80 or above was skipped
  const uint8_t* s = scan::skipPlain(reinterpret_cast<const uint8_t*>(p + 1), e, &high);
  if (s != e && *s == '"') {
    return Scanned{reinterpret_cast<const char*>(s + 1), high ? 2U : 0U};
  }
  return scanStringTail(s, high, err);
}

template <bool kBuild>
bool JsonReader::parse(const char* p, std::string* err) {
  // Each label is one place of the grammar; `p` stands on the next byte to
  // look at. Blanks before a value are skipped by whoever jumps to `value`.
  //
  // `inObject` tells whether the innermost open container is an object (false
  // at the top level); it changes only where a container opens or closes, so
  // that no value needs to look at frames_. A member is pushed whole once its
  // value is known: `key` holds its key meanwhile. A member whose value is a
  // container is pushed as the container opens, and gets its value when the
  // container closes.
  // The end of the input, kept here: the compiler cannot tell that the
  // stores into the pending stacks leave end_ as it is.
  const char* const end = end_;
  bool inObject = false;
  uint64_t key = 0;
  Value scalar{};  // the scalar just read, for add_scalar
value:
  if (p == end) return endOfInput(err);
value_here:  // `p` stands on a byte of the input
  switch (*p) {
    case '{':
    case '[': {
      bool object = *p == '{';
      if (frames_.size() == kMaxDepth) {
        return syntaxError(p, "exceeded max depth", err);
      }
      if (kBuild && inObject) {
        pendingMembers_.push_back(Member{key, Value::make(Kind::kNull, 0, 0)});
      }
      frames_.push_back(Frame{object, object ? pendingMembers_.size() : pendingElements_.size()});
      inObject = object;
      p = scan::skipBlanks(p + 1, end);
      if (p == end) return endOfInput(err);
      if (*p == (object ? '}' : ']')) {
        ++p;
        goto close;
      }
      if (object) goto key;
      goto value;
    }
    case '"': {
      Scanned text = scanString(p, err);
      if (text.next == nullptr) return false;
      if (kBuild) scalar = makeText(p + 1, text.next - 1, text.special);
      p = text.next;
      goto add_scalar;
    }
    case 't':
      // The whole word is compared at once; only a mismatch goes to
      // literalError, for its error.
      if (end - p < 4 || std::memcmp(p, "true", 4) != 0) return literalError(p, "true", err);
      p += 4;
      scalar = Value::make(Kind::kTrue, 0, 0);
      goto add_scalar;
    case 'f':
      if (end - p < 5 || std::memcmp(p, "false", 5) != 0) return literalError(p, "false", err);
      p += 5;
      scalar = Value::make(Kind::kFalse, 0, 0);
      goto add_scalar;
    case 'n':
      if (end - p < 4 || std::memcmp(p, "null", 4) != 0) return literalError(p, "null", err);
      p += 4;
      scalar = Value::make(Kind::kNull, 0, 0);
      goto add_scalar;
    default: {
      if (*p != '-' && !isDigit(*p)) {
        return syntaxError(p, "looking for beginning of value", err);
      }
      const char* next = scanNumber(p, err);
      if (next == nullptr) return false;
      if (kBuild) scalar = makeNumber(p, next);
      p = next;
      goto add_scalar;
    }
  }

add_scalar:
  // `scalar` was read and `p` is past it: it is the value of the member
  // with `key`, the next element of the innermost array, or the root.
  if (inObject) {
    if (kBuild) pendingMembers_.push_back(Member{key, scalar});
    goto after_member;
  }
  if (kBuild) {
    if (!frames_.empty()) {
      pendingElements_.push_back(scalar);
    } else {
      doc_->root_ = scalar;
    }
  }
  goto after_element;

key : {
  // `p` stands where a member begins, past the blanks: on the opening quote
  // of its key, or the input is broken.
  if (p == end) return endOfInput(err);
  if (*p != '"') {
    return syntaxError(p, "looking for beginning of object key string", err);
  }
key_here:  // `p` stands on the opening quote of a key
  Scanned text = scanString(p, err);
  if (text.next == nullptr) return false;
  const char* next = text.next;
  if (kBuild) key = makeKey(p + 1, next - 1, text.special);
  // Most keys are followed by a colon, one space and the value.
  if (end - next >= 3 && isPair(next, ": ") && static_cast<uint8_t>(next[2]) > ' ') {
    p = next + 2;
    goto value_here;
  }
  p = scan::skipBlanks(next, end);
  if (p == end) return endOfInput(err);
  if (*p != ':') return syntaxError(p, "after object key", err);
  p = scan::skipBlanks(p + 1, end);
  goto value;
}

close:
  // `p` is past the closing bracket of the innermost container.
  if (!kBuild) {
    frames_.pop_back();
  } else if (inObject) {
    closeObject();
  } else {
    closeArray();
  }
  if (frames_.empty()) goto after_top;
  inObject = frames_.back().isObject;
  if (inObject) goto after_member;
  goto after_element;

after_member:
  // Most members end with a comma, a line end and the indentation of the
  // next key (checked here at once), or at least with the comma.
  // (Sixteen spaces are all skipped, and the byte after them looked at.)
  if (end - p > 18 && isPair(p, ",\n")) {
    const char* q = p + 2 + scan::leadingSpaces16(p + 2);
    if (*q == '"') {
      p = q;
      goto key_here;
    }
  }
  if (p != end && *p == ',') {
    p = scan::skipBlanks(p + 1, end);
    goto key;
  }
  p = scan::skipBlanks(p, end);
  if (p == end) return endOfInput(err);
  if (*p == ',') {
    p = scan::skipBlanks(p + 1, end);
    goto key;
  }
  if (*p == '}') {
    ++p;
    goto close;
  }
  return syntaxError(p, "after object key:value pair", err);

after_element:
  // After an element of an array, or the top-level value.
  p = scan::skipBlanks(p, end);
  if (frames_.empty()) goto after_top;
  if (p == end) return endOfInput(err);
  if (*p == ',') {
    p = scan::skipBlanks(p + 1, end);
    goto value;
  }
  if (*p == ']') {
    ++p;
    goto close;
  }
  return syntaxError(p, "after array element", err);

after_top:
  p = scan::skipBlanks(p, end);
  if (p != end) return syntaxError(p, "after top-level value", err);
  return true;
}

JsonReader::Scanned JsonReader::scanStringTail(const uint8_t* s, bool high,
                                               std::string* err) const {
  const uint8_t* e = reinterpret_cast<const uint8_t*>(end_);
  unsigned escapes = 0;
  for (;;) {
    if (s == e) return endOfInput(err), Scanned{};
    uint8_t c = *s;
    if (c == '"') break;
    if (c == '\\') {
      escapes = 1;
      ++s;
      const char* at = reinterpret_cast<const char*>(s);
      if (s == e) return syntaxError(at, "in string escape code", err), Scanned{};
      if (kEscaped.of[*s] != 0) {
        ++s;  // a one-letter escape
      } else if (*s == 'u') {
        ++s;
        for (int i = 0; i < 4; ++i, ++s) {
          if (s == e || hexValue(static_cast<char>(*s)) < 0) {
            syntaxError(reinterpret_cast<const char*>(s), "in \\u hexadecimal character escape",
                        err);
            return Scanned{};
          }
        }
      } else {
        return syntaxError(at, "in string escape code", err), Scanned{};
      }
      s = scan::skipPlain(s, e, &high);
      continue;
    }
    syntaxError(reinterpret_cast<const char*>(s), "in string literal", err);
    return Scanned{};
  }
  return Scanned{reinterpret_cast<const char*>(s + 1), escapes | (high ? 2U : 0U)};
}

const char* JsonReader::scanNumber(const char* p, std::string* err) const {
  if (*p == '-') {
    ++p;
    if (p == end_ || !isDigit(*p)) return syntaxError(p, "in numeric literal", err), nullptr;
  }
  if (*p == '0') {
    ++p;  // a leading zero stands alone; a digit after it ends the number
  } else {
    p = skipDigits(p, end_);
  }
  if (p < end_ && *p == '.') {
    ++p;
    if (p == end_ || !isDigit(*p)) {
      return syntaxError(p, "after decimal point in numeric literal", err), nullptr;
    }
    p = skipDigits(p, end_);
  }
  if (p < end_ && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p == end_ || !isDigit(*p)) {
      return syntaxError(p, "in exponent of numeric literal", err), nullptr;
    }
    p = skipDigits(p, end_);
  }
  return p;
}

bool JsonReader::literalError(const char* p, std::string_view word, std::string* err) const {
  // The first byte that breaks the word (the last one, if all before it
  // are right).
  size_t i = 1;
  while (i + 1 < word.size() && p + i != end_ && p[i] == word[i]) ++i;
  std::string context = "in literal ";
  context += word;
  context += " (expecting '";
  context += word[i];
  context += "')";
  return syntaxError(p + i, context, err);
}

void JsonReader::closeArray() {
  size_t start = frames_.back().start;
  frames_.pop_back();
  size_t n = pendingElements_.size() - start;
  Value v = Value::make(Kind::kArray, doc_->elements_.size(), n);
  doc_->elements_.appendReleasing(pendingElements_.data() + start, n);
  pendingElements_.resize(start);
  addValue(v);
}

void JsonReader::closeObject() {
  size_t start = frames_.back().start;
  frames_.pop_back();
  size_t at = doc_->members_.size();
  size_t n = storeSortedMembers(*doc_, pendingMembers_.data() + start,
                                pendingMembers_.size() - start, &doc_->members_);
  pendingMembers_.resize(start);
  addValue(Value::make(Kind::kObject, at, n));
}

bool readJson(InputBytes input, Document* doc, std::string* err) {
  return JsonReader::run(std::move(input), doc, err);
}

}  // namespace json
