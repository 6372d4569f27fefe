// src/json/ is the JSON engine: documents, the reader and the writer, number
// text and member sorting, all on the calling thread. It knows nothing of
// target files, the version or the console; callers in src/targets/ do the
// file steps, and the writer hands its bytes to a support::ByteSink (the
// file's replacement). Memory comes from src/support/; it never touches
// src/platform/ (a document keeps the bytes it was read from through
// InputBytes, whatever owns them).
//
// JSON documents for the writers that edit JSON files in place: a reader that
// turns the bytes of a file into a Document, member lookup and replacement,
// and a writer that turns the Document back into compact canonical bytes
// (no whitespace, object members sorted by key byte by byte, fixed string
// escaping, every number in its shortest form).
//
// The reader accepts exactly RFC 8259 JSON (no byte order mark, comments or
// other extensions), nested at most 10000 arrays and objects deep. A document
// whose top level is an object or `null` is accepted; anything else at the top
// level is refused with a decoding error.
//
// Memory: a Document keeps the input bytes it was read from and points into
// them for every text, decoding those with escapes where they stand; only
// texts with invalid UTF-8 (which grow) are copied.
// Values are 16 bytes each and members 24, with no heap node of their own;
// object members and array elements are kept in two chunked stores per
// document, and the few texts that needed decoding in a chunked arena.
#ifndef QBS_JSON_JSON_H_
#define QBS_JSON_JSON_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_sink.h"
#include "support/chunked_array.h"

namespace json {

enum class Kind : uint8_t {
  kNull,
  kFalse,
  kTrue,
  kNumber,
  kString,
  kArray,
  kObject,
};

// One value. Texts and children live in the Document that holds the value;
// a Value means nothing outside it.
struct Value {
  // Number: the bits of the double. Text: the address of its bytes (in the
  // document's input or, with kInArena, in its arena). Array or object: the
  // index of the first element or member in the document's stores.
  uint64_t payload;
  // Bits 0-55: the text's length in bytes or the number of children.
  // Bits 56-59: the Kind. Bits 60-61: the text flags below.
  uint64_t meta;

  static constexpr uint64_t kSizeMask = (uint64_t{1} << 56) - 1;
  static constexpr uint64_t kInArena = uint64_t{1} << 60;
  static constexpr uint64_t kValidUtf8 = uint64_t{1} << 61;  // known valid

  static Value make(Kind kind, uint64_t payload, uint64_t size, uint64_t flags = 0) {
    return Value{payload,
                 (size & kSizeMask) | (uint64_t{static_cast<uint8_t>(kind)} << 56) | flags};
  }
  Kind kind() const { return static_cast<Kind>((meta >> 56) & 0xF); }
  uint64_t size() const { return meta & kSizeMask; }
  bool isObject() const { return kind() == Kind::kObject; }
};

// One member of an object: its key, a text of 8 bytes, and its value. A key
// inside the first TiB of the input and shorter than 8 MiB (every key of any
// real file) is kept as its offset there (bits 0-39) and its length (bits
// 40-62). Any other key (one decoded into the arena, a longer or a later
// one) has kKeyApart set and the index of its text in the document's table
// of such keys in bits 0-62. Read keys through Document::key().
struct Member {
  uint64_t key;
  Value value;

  static constexpr unsigned kKeyOffsetBits = 40;
  static constexpr uint64_t kKeyOffsetMask = (uint64_t{1} << kKeyOffsetBits) - 1;
  static constexpr uint64_t kKeyLengthLimit = uint64_t{1} << 23;
  static constexpr uint64_t kKeyApart = uint64_t{1} << 63;
};
static_assert(sizeof(Member) == 24);

// The bytes of the texts that cannot point into the input: decoded ones that
// held invalid UTF-8, and replacements. Kept in chunks that never move, so
// that texts can point into them however many follow.
class TextArena {
 public:
  // Room for up to `n` bytes; keep() tells how many were used.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - next_) < n) grow(n);
    return next_;
  }
  void keep(size_t n) { next_ += n; }

 private:
  void grow(size_t n);

  struct Free {
    size_t bytes;
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char, Free>> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// The bytes a document is read from, and what keeps them alive (a file's
// bytes, a string). The document holds both, and its texts point into the
// bytes, which must stay at one address while `holder` lives. The reader
// rewrites the bytes of texts with escapes where they stand (decoded, they
// are never longer), so the bytes must be writable and serve nothing else.
struct InputBytes {
  char* data;
  size_t size;
  std::shared_ptr<void> holder;
};

// A decoded JSON document. Movable, not copyable. Member keys of every
// object are unique and kept in ascending byte order.
class Document {
 public:
  Document() = default;
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The top level: an object, or null when the document was `null` (a
  // missing root, which has no members and is written as `null`).
  Value& root() { return root_; }
  const Value& root() const { return root_; }

  // The value of the member `key` (bytes compared exactly) of `object`, or
  // nullptr when `object` is not an object or has no such member. The pointer
  // stays valid as long as the document lives.
  Value* findMember(const Value& object, std::string_view key);

  // Replaces `*value` (a value of this document, of any kind) by a text
  // holding a copy of `text`, which may be any bytes.
  void setText(Value* value, std::string_view text);

  // Accessors for the writer and for tests.
  static std::string_view text(const Value& v) {
    return std::string_view(reinterpret_cast<const char*>(v.payload), v.size());
  }
  // The key of `m`, a member of this document.
  std::string_view key(const Member& m) const {
    if ((m.key & Member::kKeyApart) == 0) {
      return std::string_view(input_.data() + (m.key & Member::kKeyOffsetMask),
                              m.key >> Member::kKeyOffsetBits);
    }
    return keysApart_[m.key & ~Member::kKeyApart];
  }
  // The key of `m` as a text value of this document (valid UTF-8, as every
  // key read is), for the writer.
  Value keyText(const Member& m) const {
    std::string_view k = key(m);
    uint64_t where = (m.key & Member::kKeyApart) == 0 ? 0 : Value::kInArena;
    return Value::make(Kind::kString, reinterpret_cast<uint64_t>(k.data()), k.size(),
                       Value::kValidUtf8 | where);
  }
  double number(const Value& v) const;
  const Value& element(const Value& array, size_t i) const { return elements_[array.payload + i]; }
  const Member& member(const Value& object, size_t i) const { return members_[object.payload + i]; }
  // How far the bytes of the text `v` may be read past its end: to the end
  // of the input for a text inside it. (kInArena stands for any text not
  // known to lie in the input, which is read up to its own end only.)
  const char* readableEnd(const Value& v) const {
    if ((v.meta & Value::kInArena) != 0) return text(v).data() + v.size();
    return input_.data() + input_.size();
  }

 private:
  friend class JsonReader;

  std::string_view input_;        // the bytes read; texts point into them
  std::shared_ptr<void> holder_;  // keeps input_ alive
  TextArena arena_;               // texts that grew in decoding, and replaced values
  Value root_ = Value::make(Kind::kNull, 0, 0);
  support::ChunkedArray<Value> elements_;
  support::ChunkedArray<Member> members_;
  support::ChunkedArray<std::string_view> keysApart_;  // keys not kept in the input
};

// Reads `input` (the whole content of a file; the document takes it over and
// may rewrite its bytes).
// On success fills `*doc` and returns true. On failure returns false and sets
// `*err` to one line without line end:
//  - "unexpected end of JSON input" when the input ends before the value is
//    complete (an empty or all-blank input included);
//  - "invalid character 'C' CONTEXT" for the first byte that breaks the
//    grammar (the end of the input counting as a blank), e.g.
//    "invalid character '}' looking for beginning of object key string";
//  - "json: cannot unmarshal array into value of type object" (likewise
//    "string", "number", "bool") when the top level is not an object or null;
//  - "json: cannot unmarshal number 1e400 into value of type float64" for the
//    first number too large for a double (the literal as written).
// A grammar error anywhere wins over a decoding error.
bool readJson(InputBytes input, Document* doc, std::string* err);

// Encodes `doc` in compact canonical form, handing the bytes to `sink` in
// order, a piece of at most a megabyte at a time. Fails when `sink` does
// (with `*err` left empty) or for a number that is not finite, which the
// reader never produces (with `*err` set).
bool writeJson(const Document& doc, support::ByteSink& sink, std::string* err);

}  // namespace json

#endif  // QBS_JSON_JSON_H_
