// The JSON writer: compact canonical bytes from a document, handed to a sink
// a piece at a time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/json.h"
#include "json/json_number.h"
#include "json/json_scan.h"
#include "text/utf8.h"

namespace json {
namespace {

// The output of the writer: a buffer that is handed to the sink whenever a
// write needs more room than is left. Every write first asks room() for
// what it may need at most and then stores through a plain pointer.
class Output {
 public:
  // A buffer from the heap, of which only the pages written are ever
  // touched: a small output costs little, and a large one reuses it.
  explicit Output(support::ByteSink& sink)
      : sink_(sink),
        buffer_(new char[kBufferBytes]),
        next_(buffer_.get()),
        end_(buffer_.get() + kBufferBytes) {}

  static constexpr size_t kBufferBytes = size_t{256} << 10;

  // Makes at least `n` bytes (at most kBufferBytes) free at next().
  bool room(size_t n) { return static_cast<size_t>(end_ - next_) >= n || flush(); }
  char* next() const { return next_; }
  void advance(char* to) { next_ = to; }
  void put(char c) { *next_++ = c; }
  void put(std::string_view s) {
    std::memcpy(next_, s.data(), s.size());
    next_ += s.size();
  }

  // Hands what the buffer holds to the sink.
  bool flush() {
    std::string_view piece(buffer_.get(), static_cast<size_t>(next_ - buffer_.get()));
    next_ = buffer_.get();
    return piece.empty() || sink_.write(piece);
  }

 private:
  support::ByteSink& sink_;
  const std::unique_ptr<char[]> buffer_;
  char* next_;
  char* end_;
};

// Writes the ASCII byte `c`, which needs an escape: a backslash and a letter
// for the quote, the backslash, line feed, carriage return and tab, else a
// \u escape. Returns the end of what it wrote. Kept out of line: inlined
// into the text loops, it cost 0.5% more instructions on a large document.
[[gnu::noinline]] char* putEscapedByte(uint8_t c, char* o) {
  static const char kHex[] = "0123456789abcdef";
  if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') {
    o[0] = '\\';
    o[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : static_cast<char>(c);
    return o + 2;
  }
  const char buf[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  std::memcpy(o, buf, 6);
  return o + 6;
}

// Texts are written in pieces of at most this many input bytes, each after
// asking for the room its worst case needs (six output bytes per byte).
constexpr size_t kTextPiece = 32768;
constexpr size_t kPieceRoom = 6 * kTextPiece + 32;
static_assert(kPieceRoom <= Output::kBufferBytes);

// Writes the bytes [p, stop) of a text that ends at `e` (a sequence begun
// before `stop` is completed past it) and returns where it stopped. `valid`
// tells that the text is known to be valid UTF-8; bytes up to `readable`
// (at least `e`) may be loaded. `*out` has room for 6 bytes per input byte
// and 32 more. (`readable` is used only where SSE2 is, as on x64; not on
// arm64.) One copy of the loop for each value of `valid`: the stops it
// looks for are then fixed, which measured 1-2% faster on large documents.
template <bool valid>
const uint8_t* putTextPiece(const uint8_t* p, const uint8_t* stop, const uint8_t* e,
                            [[maybe_unused]] const uint8_t* readable, char** out) {
  char* o = *out;
  while (p < stop) {
#if defined(__SSE2__)
    if (readable - p >= 16) {
      // Sixteen bytes are stored as they are, then the output advances past
      // those that needed no escape.
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      unsigned stops = scan::writerStops(v, !valid);
      if (stop - p < 16) stops |= ~((1U << (stop - p)) - 1);
      if (stops == 0) {
        p += 16;
        o += 16;
        continue;
      }
      unsigned k = static_cast<unsigned>(std::countr_zero(stops));
      p += k;
      o += k;
      if (p >= stop) break;
    } else
#endif
    {
      const uint8_t stopClasses = valid ? 2 : 2 | 4;
      while (p < stop && (scan::kClasses.of[*p] & stopClasses) == 0) *o++ = static_cast<char>(*p++);
      if (p >= stop) break;
    }
    uint8_t c = *p;
    if (c < 0x80) {
      o = putEscapedByte(c, o);
      ++p;
      continue;
    }
    size_t n = valid ? 3 : text::utf8SequenceLength(p, e);  // valid: c is 0xE2
    if (n == 0) {
      std::memcpy(o, "\\ufffd", 6);
      o += 6;
      ++p;
      continue;
    }
    if (c == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) {
      std::memcpy(o, p[2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
      o += 6;
      p += 3;
      continue;
    }
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<char>(p[i]);
    o += n;
    p += n;
  }
  *out = o;
  return p;
}

// Writes `s` as a quoted JSON string (see putTextPiece for the rest).
bool putText(std::string_view s, bool valid, const char* readable, Output* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* e = p + s.size();
  const uint8_t* limit = reinterpret_cast<const uint8_t*>(readable);
  size_t need = 6 * s.size() + 32;
  if (!out->room(need < kPieceRoom ? need : kPieceRoom)) return false;
  out->put('"');
  for (;;) {
    const uint8_t* stop = static_cast<size_t>(e - p) > kTextPiece ? p + kTextPiece : e;
    char* o = out->next();
    p = valid ? putTextPiece<true>(p, stop, e, limit, &o)
              : putTextPiece<false>(p, stop, e, limit, &o);
    out->advance(o);
    if (p >= e) break;
    size_t left = 6 * static_cast<size_t>(e - p) + 32;
    if (!out->room(left < kPieceRoom ? left : kPieceRoom)) return false;
  }
  out->put('"');
  return true;
}

// Writing a large document reads its texts in key order, not in the order
// of the input, so nearly every child of a large object starts with cache
// misses: on its records and on the texts they point to. A member's texts
// lie together in the input from its key on, and the records of a container
// close to those of its own children (stored as they closed, just before
// it), so both are fetched a few children ahead as ranges of lines. Only
// the children of large objects are fetched so: the members of a small one
// lie within what was fetched for it as a child, and fetching them again
// only costs the time to ask. The elements of arrays are not near any of
// that (they have a store of their own), so the records of the child one
// ahead, which have arrived by then, are read for the arrays it holds, and
// those of its object members; their elements are fetched while the
// child's other members are written.
// Measured and dropped: a longer or a shorter distance, prefetches that
// bypass the caches' upper levels, and fetching just the input a child's
// texts cover (found by reading its records and those of its object
// members one to three children ahead: 3-6% slower than a fixed span).
constexpr uint64_t kAhead = 4;
constexpr uint64_t kLargeObject = 16;  // members; above it, children are fetched ahead
constexpr uint64_t kMaxScan = 32;      // members read for nested arrays, per object
constexpr size_t kLine = 64;
constexpr size_t kMaxFetch = 1024;
// The input fetched for a child object, from its key on: enough for most
// members of a lock file's package table (a few hundred bytes each, blanks
// included). 1024 bytes measured 2% slower on such a table: the lines past
// a member's end belong to others, written long before or after it.
constexpr size_t kObjectSpan = 896;
// The records fetched before a child object's own: those of its object
// members (a lock file entry's dependencies, engines and stats: up to a
// dozen or so records). 320 bytes measured 1-2% faster than 256 on such a
// table, 384 and more no better, 192 and less slower.
constexpr size_t kChildRecordSpan = 320;

// Fetches the lines of [from, from + bytes), at most kMaxFetch bytes. The
// range may stray outside the memory it is meant for: a prefetch never
// faults, so the addresses are only computed, never used otherwise.
void prefetchRange(const void* from, size_t bytes) {
  // Keeps the requests where they stand: moved next to the loads they are
  // meant to precede, they come too late to help.
  asm volatile("" ::: "memory");
  uintptr_t p = reinterpret_cast<uintptr_t>(from);
  if (bytes > kMaxFetch) bytes = kMaxFetch;
  // From the line that holds the first byte to the one that holds the last.
  uintptr_t end = p + bytes;
  for (p &= ~uintptr_t{kLine - 1}; p < end; p += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(p));
}

void prefetchElements(const Document& doc, const Value& array) {
  if (array.size() > 0) prefetchRange(&doc.element(array, 0), array.size() * sizeof(Value));
}

void prefetchMember(const Document& doc, const Member& m) {
  Value keyText = doc.keyText(m);
  const char* key = Document::text(keyText).data();
  switch (m.value.kind()) {
    case Kind::kString: {
      std::string_view text = Document::text(m.value);
      if (text.data() >= key && text.data() - key < static_cast<ptrdiff_t>(kMaxFetch)) {
        prefetchRange(key, static_cast<size_t>(text.data() - key) + text.size());
      } else {
        prefetchRange(key, keyText.size());
        prefetchRange(text.data(), text.size());
      }
      return;
    }
    case Kind::kObject:
      prefetchRange(key, kObjectSpan);
      if (m.value.size() > 0) {
        // Its children's records were stored just before its own.
        uintptr_t first = reinterpret_cast<uintptr_t>(&doc.member(m.value, 0));
        prefetchRange(reinterpret_cast<const void*>(first - kChildRecordSpan),
                      kChildRecordSpan + m.value.size() * sizeof(Member));
      }
      return;
    case Kind::kArray:
      prefetchRange(key, kMaxFetch);
      prefetchElements(doc, m.value);
      return;
    default:
      prefetchRange(key, keyText.size());
      return;
  }
}

// When `object` is one, fetches the elements of the arrays among its
// members and among the members of its object members (a bounded number of
// each).
void prefetchNestedArrays(const Document& doc, const Value& object) {
  if (object.kind() != Kind::kObject) return;
  uint64_t n = std::min(object.size(), kMaxScan);
  for (uint64_t i = 0; i < n; ++i) {
    const Value& v = doc.member(object, i).value;
    if (v.kind() == Kind::kArray) {
      prefetchElements(doc, v);
    } else if (v.kind() == Kind::kObject) {
      uint64_t k = std::min(v.size(), kMaxScan);
      for (uint64_t j = 0; j < k; ++j) {
        const Value& w = doc.member(v, j).value;
        if (w.kind() == Kind::kArray) prefetchElements(doc, w);
      }
    }
  }
}

// Where the encoding stands: the containers open, innermost last, each with
// the index of its next child to write.
struct Frame {
  Value container;
  uint64_t next;
};

// The writing loop. Runs from the state `stack` until every container is
// closed.
class Encoder {
 public:
  Encoder(const Document& doc, std::vector<Frame>* stack, Output* out, std::string* err)
      : doc_(doc), out_(*out), err_(err), stack_(stack) {}

  // Writes `v` if it is a scalar, or opens it (run() goes on from there).
  bool start(const Value& v) { return out_.room(kStepRoom) && emit(v); }

  bool run() {
    std::vector<Frame>* stack = stack_;
    while (!stack->empty()) {
      if (!out_.room(kStepRoom)) return false;
      Frame& f = stack->back();
      bool object = f.container.kind() == Kind::kObject;
      uint64_t size = f.container.size();
      if (f.next == size) {
        out_.put(object ? '}' : ']');
        stack->pop_back();
        continue;
      }
      if (f.next > 0) out_.put(',');
      if (object && size > kLargeObject) {
        if (f.next + kAhead < size) prefetchMember(doc_, doc_.member(f.container, f.next + kAhead));
        if (f.next + 1 < size)
          prefetchNestedArrays(doc_, doc_.member(f.container, f.next + 1).value);
      }
      const Value* child;
      if (object) {
        const Member& m = doc_.member(f.container, f.next);
        if (!putString(doc_.keyText(m)) || !out_.room(kStepRoom)) return false;
        out_.put(':');
        child = &m.value;
      } else {
        child = &doc_.element(f.container, f.next);
      }
      ++f.next;
      // Texts, the most common children, are written here; the other kinds
      // in emit, which may push a frame (`f` is not used after it).
      if (!(child->kind() == Kind::kString ? putString(*child) : emit(*child))) return false;
    }
    return true;
  }

 private:
  // Room for every byte written at one step but a text's: a comma, a colon,
  // a closing bracket and a number or literal.
  static constexpr size_t kStepRoom = kMaxNumberText + 8;

  bool putString(const Value& v) {
    std::string_view s = doc_.text(v);
    bool valid = (v.meta & Value::kValidUtf8) != 0;
    const char* readable = doc_.readableEnd(v);
#if defined(__SSE2__)
    // A text of up to sixteen bytes (most keys, many values) is loaded as
    // one block; when none of its bytes needs an escape it is stored whole
    // between its quotes, without the piece loop of putText.
    if (s.size() <= 16 && readable - s.data() >= 16 && out_.room(18)) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
      unsigned inText = (1U << s.size()) - 1;
      if ((scan::writerStops(block, !valid) & inText) == 0) {
        char* o = out_.next();
        o[0] = '"';
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 1), block);
        o[1 + s.size()] = '"';
        out_.advance(o + 2 + s.size());
        return true;
      }
    }
#endif
    return putText(s, valid, readable, &out_);
  }

  // Writes a scalar whole, or opens a container and pushes its frame. Every
  // byte but a text's fits in the room asked for by the caller. Kept inside
  // the loop: as a call, it measured 2-3% slower on a large document.
  [[gnu::always_inline]] bool emit(const Value& v) {
    switch (v.kind()) {
      case Kind::kNull:
        out_.put("null");
        return true;
      case Kind::kFalse:
        out_.put("false");
        return true;
      case Kind::kTrue:
        out_.put("true");
        return true;
      case Kind::kNumber: {
        double x = doc_.number(v);
        if (!std::isfinite(x)) {
          std::string ignored;
          return appendNumber(x, &ignored, err_);  // fails, setting `*err_`
        }
        out_.advance(formatNumber(x, out_.next()));
        return true;
      }
      case Kind::kString:
        return putString(v);
      case Kind::kArray:
      case Kind::kObject: {
        bool object = v.kind() == Kind::kObject;
        if (v.size() == 0) {
          out_.put(object ? "{}" : "[]");
        } else {
          out_.put(object ? '{' : '[');
          stack_->push_back(Frame{v, 0});
          if (object && v.size() > kLargeObject) {
            for (uint64_t i = 1; i < kAhead; ++i) prefetchMember(doc_, doc_.member(v, i));
            prefetchNestedArrays(doc_, doc_.member(v, 0).value);
          }
        }
        return true;
      }
    }
    return true;
  }

  const Document& doc_;
  Output& out_;
  std::string* err_;
  std::vector<Frame>* stack_;
};

}  // namespace

bool writeJson(const Document& doc, support::ByteSink& sink, std::string* err) {
  err->clear();
  Output out(sink);
  std::vector<Frame> stack;
  Encoder encoder(doc, &stack, &out, err);
  return encoder.start(doc.root()) && encoder.run() && out.flush();
}

}  // namespace json
