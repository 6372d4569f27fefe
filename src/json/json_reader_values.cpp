// The JSON reader's values: texts decoded (where they stand in the input,
// or in the arena when they grow), keys kept apart, numbers converted. The
// parse loop (json_reader.cpp) calls these for input that passed its checks.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "json/json.h"
#include "json/json_number.h"
#include "json/json_reader_internal.h"
#include "json/json_scan.h"
#include "text/utf8.h"

namespace json {
namespace {

// Copies the `n` bytes at `p` to `out`, which lies at or before `p` (or
// apart from it), writing no byte past out + n. Each piece is loaded before
// any store that could reach it: the last sixteen (or eight, four) bytes
// first, then the pieces from the front. The runs between escapes are
// mostly short, where a call of memmove costs more than the copy.
inline void copyForward(char* out, const uint8_t* p, size_t n) {
  if (n >= 16) {
    char last[16];
    std::memcpy(last, p + n - 16, 16);
    for (size_t k = 0; k + 16 <= n; k += 16) {
      char piece[16];
      std::memcpy(piece, p + k, 16);
      std::memcpy(out + k, piece, 16);
    }
    std::memcpy(out + n - 16, last, 16);
  } else if (n >= 8) {
    uint64_t first = 0;
    uint64_t last = 0;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + n - 8, 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + n - 8, &last, 8);
  } else if (n >= 4) {
    uint32_t first = 0;
    uint32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(p[i]);
  }
}

}  // namespace

Value JsonReader::makeSpecialText(const char* body, const char* bodyEnd, unsigned special) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(body);
  const uint8_t* e = reinterpret_cast<const uint8_t*>(bodyEnd);
  size_t length = static_cast<size_t>(e - p);
  size_t done = 0;  // bytes already decoded, at `start`
  const auto* readable = reinterpret_cast<const uint8_t*>(end_);
  char* start = writable_ + (body - begin_);
  if (special == 2) {
    // No escapes: the bytes can stay where they are if they are valid UTF-8.
    if (scan::isValidUtf8(p, e, readable)) {
      return Value::make(Kind::kString, reinterpret_cast<uint64_t>(body), length,
                         Value::kValidUtf8);
    }
  } else if ((special & 2) == 0 || scan::isValidUtf8(p, e, readable)) {
    // Escapes in valid UTF-8 (escapes are ASCII, so the check can come
    // first): resolving them only shortens the text, so it is decoded over
    // its own bytes, which the scan has passed.
    char* decodedEnd = decodeEscapes(p, e, start);
    return Value::make(Kind::kString, reinterpret_cast<uint64_t>(start),
                       static_cast<size_t>(decodedEnd - start), Value::kValidUtf8);
  } else {
    // Escapes and bytes that are not valid UTF-8: decoded over its own bytes
    // too up to the first such byte, which grows (into U+FFFD); from there on
    // the text goes to the arena, after the part decoded so far.
    const uint8_t* stop = e;
    done = static_cast<size_t>(decodeInto(p, e, start, &stop) - start);
    if (stop == e) {
      return Value::make(Kind::kString, reinterpret_cast<uint64_t>(start), done, Value::kValidUtf8);
    }
    p = stop;
  }
  // Decoding never makes a text longer than three bytes per input byte (an
  // invalid byte becomes the three bytes of U+FFFD).
  char* out = doc_->arena_.room(done + 3 * static_cast<size_t>(e - p));
  if (done > 0) std::memcpy(out, start, done);
  size_t size = static_cast<size_t>(decodeInto(p, e, out + done, nullptr) - out);
  doc_->arena_.keep(size);
  return Value::make(Kind::kString, reinterpret_cast<uint64_t>(out), size,
                     Value::kInArena | Value::kValidUtf8);
}

uint64_t JsonReader::makeKey(const Value& text) {
  uint64_t offset = text.payload - reinterpret_cast<uintptr_t>(begin_);
  if ((text.meta & Value::kInArena) == 0 && offset <= Member::kKeyOffsetMask &&
      text.size() < Member::kKeyLengthLimit) {
    return offset | (text.size() << Member::kKeyOffsetBits);
  }
  std::string_view key = Document::text(text);
  uint64_t index = doc_->keysApart_.size();
  doc_->keysApart_.append(&key, 1);
  return index | Member::kKeyApart;
}

namespace {

// The code point of the four hexadecimal digits at `h` (checked by the scan).
inline uint32_t hex4(const uint8_t* h) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<uint32_t>(hexValue(static_cast<char>(h[i])));
  return v;
}

// Decodes the escape at `p` (a \u escape with the low surrogate escape
// after a high one) to `*out`; returns the byte after what it decoded.
inline const uint8_t* decodeEscape(const uint8_t* p, const uint8_t* e, char** out) {
  if (p[1] != 'u') {
    *(*out)++ = kEscaped.of[p[1]];
    return p + 2;
  }
  uint32_t cp = hex4(p + 2);
  p += 6;
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    uint32_t low = 0;
    if (cp <= 0xDBFF && e - p >= 6 && p[0] == '\\' && p[1] == 'u' &&
        (low = hex4(p + 2)) >= 0xDC00 && low <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      cp = 0xFFFD;  // a lone surrogate; the next escape stands on its own
    }
  }
  *out += text::encodeUtf8(cp, *out);
  return p;
}

}  // namespace

// Resolves the escapes of a text that is valid UTF-8 over its own bytes:
// `out` is the writable address of `p`. Returns the end of what was
// written. Only the backslashes stop the copy: every other byte stays as it
// is. Each piece is read before it is written and never written longer
// than it was.
char* JsonReader::decodeEscapes(const uint8_t* p, const uint8_t* e, char* out) {
  const auto* readable = reinterpret_cast<const uint8_t*>(end_);
  const uint8_t* run = p;
  p = scan::findCopyStop<false>(p, e, readable);
  out += p - run;  // up to the first escape every byte is in its place
  while (p < e) {
    p = decodeEscape(p, e, &out);
    run = p;
    p = scan::findCopyStop<false>(p, e, readable);
    copyForward(out, run, static_cast<size_t>(p - run));
    out += p - run;
  }
  return out;
}

// Resolves escapes and replaces each byte that is not part of valid UTF-8
// by U+FFFD, writing at `out`; returns the end of what was written. The input
// passed scanString, so every escape is complete. With `stop` set, `out` may
// be `p` itself: each piece is read before it is written and never written
// longer than it was, and the decoding stops before the first byte that is
// not valid UTF-8 (which would grow), leaving `*stop` there (`e` when none).
char* JsonReader::decodeInto(const uint8_t* p, const uint8_t* e, char* out, const uint8_t** stop) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  const auto* readable = reinterpret_cast<const uint8_t*>(end_);
  // Decoding where the text stands: up to the first escape every byte is
  // already in its place.
  if (reinterpret_cast<const uint8_t*>(out) == p) {
    const uint8_t* start = p;
    for (;;) {
      p = scan::findCopyStop<true>(p, e, readable);
      if (p == e || *p == '\\') break;
      size_t n = text::utf8SequenceLength(p, e);
      if (n == 0) break;  // decoded below, as it grows or not
      p += n;
    }
    out += p - start;
  }
  while (p < e) {
    const uint8_t* run = p;
    p = scan::findCopyStop<true>(p, e, readable);
    copyForward(out, run, static_cast<size_t>(p - run));
    out += p - run;
    if (p == e) break;
    if (*p >= 0x80) {
      size_t n = text::utf8SequenceLength(p, e);
      if (n == 0 && stop != nullptr) {
        *stop = p;
        return out;
      }
      if (n == 0) {
        std::memcpy(out, kReplacement, 3);
        out += 3;
        ++p;
      } else {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(p[i]);
        out += n;
        p += n;
      }
      continue;
    }
    p = decodeEscape(p, e, &out);  // a backslash escape
  }
  return out;
}

Value JsonReader::makeNumber(const char* p, const char* e) {
  std::string_view literal(p, static_cast<size_t>(e - p));
  double d = 0;
  if (!parseNumber(literal, &d) && decodeError_.empty()) {
    decodeError_ = "json: cannot unmarshal number ";
    decodeError_ += literal;
    decodeError_ += " into value of type float64";
  }
  return Value::make(Kind::kNumber, std::bit_cast<uint64_t>(d), 0);
}

}  // namespace json
