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

Value JsonReader::makeSpecialText(const char* body, const char* bodyEnd, unsigned special) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(body);
  const uint8_t* e = reinterpret_cast<const uint8_t*>(bodyEnd);
  size_t length = static_cast<size_t>(e - p);
  size_t done = 0;  // bytes already decoded, at `start`
  char* start = writable_ + (body - begin_);
  if (special == 2) {
    // No escapes: the bytes can stay where they are if they are valid UTF-8.
    const uint8_t* q = p;
    while (q < e) {
      q = scan::skipAscii(q, e);  // no escapes here: stops only at 0x80 and above
      if (q == e) break;
      size_t n = text::utf8SequenceLength(q, e);
      if (n == 0) break;
      q += n;
    }
    if (q == e) {
      return Value::make(Kind::kString, reinterpret_cast<uint64_t>(body), length,
                         Value::kValidUtf8);
    }
  } else {
    // Escapes: resolving them only ever shortens a text, so it is decoded
    // over its own bytes, which the scan has passed. Only a byte that is not
    // valid UTF-8 grows (into U+FFFD): from there on the text goes to the
    // arena, after the part decoded so far.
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

uint64_t JsonReader::keepKeyApart(const Value& text) {
  std::string_view key = Document::text(text);
  uint64_t index = doc_->keysApart_.size();
  doc_->keysApart_.append(&key, 1);
  return index | Member::kKeyApart;
}

// Resolves escapes and replaces each byte that is not part of valid UTF-8
// by U+FFFD, writing at `out`; returns the end of what was written. The input
// passed scanString, so every escape is complete. With `stop` set, `out` may
// be `p` itself: each piece is read before it is written and never written
// longer than it was, and the decoding stops before the first byte that is
// not valid UTF-8 (which would grow), leaving `*stop` there (`e` when none).
char* JsonReader::decodeInto(const uint8_t* p, const uint8_t* e, char* out, const uint8_t** stop) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  auto hex4 = [](const uint8_t* h) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v = v * 16 + static_cast<uint32_t>(hexValue(static_cast<char>(h[i])));
    }
    return v;
  };
  while (p < e) {
    const uint8_t* run = p;
    p = scan::skipAscii(p, e);
    std::memmove(out, run, static_cast<size_t>(p - run));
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
        std::memmove(out, p, n);
        out += n;
        p += n;
      }
      continue;
    }
    // A backslash escape.
    char c = static_cast<char>(p[1]);
    p += 2;
    switch (c) {
      case 'b':
        *out++ = '\b';
        continue;
      case 'f':
        *out++ = '\f';
        continue;
      case 'n':
        *out++ = '\n';
        continue;
      case 'r':
        *out++ = '\r';
        continue;
      case 't':
        *out++ = '\t';
        continue;
      case 'u':
        break;
      default:
        *out++ = c;
        continue;  // '"', '\\', '/'
    }
    uint32_t cp = hex4(p);
    p += 4;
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
    out += text::encodeUtf8(cp, out);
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
