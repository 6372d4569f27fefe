// The JSON reader's class (json_reader.cpp: the grammar and the parse loop;
// json_reader_values.cpp: texts, keys and numbers made from the input).
// Only those two files include this header; the class is a friend of
// Document, which it builds.
#ifndef QBS_JSON_JSON_READER_INTERNAL_H_
#define QBS_JSON_JSON_READER_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json/json_scan.h"
#include "support/large_vector.h"

namespace json {

// The values of the hexadecimal digits by byte, -1 for the other bytes.
struct HexValues {
  int8_t of[256];
  constexpr HexValues() : of() {
    for (int c = 0; c < 256; ++c) {
      of[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1);
    }
  }
};
inline constexpr HexValues kHexValues;

// The value of the hexadecimal digit `c`, or -1 (looked up: the digits of
// \u escapes are checked and read without a branch per range).
inline int hexValue(char c) { return kHexValues.of[static_cast<uint8_t>(c)]; }

// What each one-letter escape stands for, by the letter after the backslash,
// and 0 for 'u' and the bytes that begin no one-letter escape.
struct EscapedBytes {
  char of[256];
  constexpr EscapedBytes() : of() {
    of[static_cast<int>('"')] = '"';
    of[static_cast<int>('\\')] = '\\';
    of[static_cast<int>('/')] = '/';
    of[static_cast<int>('b')] = '\b';
    of[static_cast<int>('f')] = '\f';
    of[static_cast<int>('n')] = '\n';
    of[static_cast<int>('r')] = '\r';
    of[static_cast<int>('t')] = '\t';
  }
};
inline constexpr EscapedBytes kEscaped;

class JsonReader {
 public:
  // Gives `input` to a fresh `*doc` and reads it.
  static bool run(InputBytes input, Document* doc, std::string* err);

 private:
  static constexpr size_t kMaxDepth = 10000;

  JsonReader(Document* doc, char* writable)
      : doc_(doc),
        begin_(doc->input_.data()),
        end_(doc->input_.data() + doc->input_.size()),
        writable_(writable) {}

  bool read(std::string* err);

  struct Frame {
    bool isObject;
    size_t start;  // first scratch slot of this container's children
  };

  // Only checks the grammar (kBuild false), or builds the document too.
  template <bool kBuild>
  bool parse(const char* p, std::string* err);

  // Sets `*err` for the byte at `p` (a blank at the end of the input).
  bool syntaxError(const char* p, std::string_view context, std::string* err) const;
  static bool endOfInput(std::string* err);

  // A string scanned: the byte after its closing quote (nullptr on error),
  // and whether it holds an escape (bit 0) or a byte of 0x80 and above
  // (bit 1). Returned in registers, not through memory.
  struct Scanned {
    const char* next;
    unsigned special;
  };
  // Scans the string whose opening quote is at `p`; on error `next` is
  // nullptr and `*err` is set.
  Scanned scanString(const char* p, std::string* err) const;
  // The rest of scanString from `s`, the first byte that is not plain;
  // `high` tells whether a byte of 0x80 or above was skipped before it.
  Scanned scanStringTail(const uint8_t* s, bool high, std::string* err) const;
  // Scans the number that starts at `p`; returns the byte after it, or
  // nullptr with `*err` set.
  const char* scanNumber(const char* p, std::string* err) const;
  // Sets `*err` for the literal `word` at `p`, which the input breaks (its
  // first byte is right); returns false.
  bool literalError(const char* p, std::string_view word, std::string* err) const;

  // The text whose bytes between the quotes are [body, bodyEnd), `special`
  // as scanString() set it. A text of plain ASCII stays where it is.
  Value makeText(const char* body, const char* bodyEnd, unsigned special) {
    if (special != 0) return makeSpecialText(body, bodyEnd, special);
    return Value::make(Kind::kString, reinterpret_cast<uint64_t>(body),
                       static_cast<uint64_t>(bodyEnd - body), Value::kValidUtf8);
  }
  // The same for a text with escapes or bytes of 0x80 and above.
  Value makeSpecialText(const char* body, const char* bodyEnd, unsigned special);
  // The key whose bytes between the quotes are [body, bodyEnd), `special` as
  // scanString() set it: a key of plain ASCII is its place in the input.
  uint64_t makeKey(const char* body, const char* bodyEnd, unsigned special) {
    auto offset = static_cast<uint64_t>(body - begin_);
    auto length = static_cast<uint64_t>(bodyEnd - body);
    if (special == 0 && offset <= Member::kKeyOffsetMask && length < Member::kKeyLengthLimit) {
      return offset | (length << Member::kKeyOffsetBits);
    }
    return makeKey(makeText(body, bodyEnd, special));
  }
  // The key of a member whose text `text` the reader made (see Member): its
  // place in the input where it can be, else its place in the document's
  // table of keys apart.
  uint64_t makeKey(const Value& text);
  // Resolves the escapes of a valid UTF-8 text over its own bytes.
  char* decodeEscapes(const uint8_t* p, const uint8_t* e, char* out);
  // Resolves escapes and replaces invalid UTF-8 (see the definition).
  char* decodeInto(const uint8_t* p, const uint8_t* e, char* out, const uint8_t** stop);
  Value makeNumber(const char* p, const char* e);

  // Adds the value of a container that closed: the member whose key was
  // pushed as it opened gets it, or the innermost array or the root.
  void addValue(const Value& v) {
    if (frames_.empty()) {
      doc_->root_ = v;
    } else if (frames_.back().isObject) {
      pendingMembers_.back().value = v;
    } else {
      pendingElements_.push_back(v);
    }
  }
  void closeArray();
  void closeObject();

  Document* doc_;
  const char* begin_;
  const char* end_;
  char* writable_;  // the input's bytes (at begin_), where texts are decoded
  support::LargeStack<Frame> frames_;
  support::LargeStack<Member> pendingMembers_;
  support::LargeStack<Value> pendingElements_;
  std::string decodeError_;  // the first decoding error, if any
};

}  // namespace json

#endif  // QBS_JSON_JSON_READER_INTERNAL_H_
