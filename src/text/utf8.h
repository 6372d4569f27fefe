// UTF-8, the one codec of the tool: checking and decoding a character,
// encoding a code point. The JSON reader and writer, the XML reader and
// writer, the quoting, the templates and the Windows layer all use it.
// The codec is inline: the JSON and XML engines call it on their hot paths.
// It includes nothing of the tool, so every layer may use it.
#ifndef QBS_TEXT_UTF8_H_
#define QBS_TEXT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The length (2 to 4) of the valid multi-byte UTF-8 sequence that starts at
// `p` (whose first byte is 0x80 or above), or 0 when the bytes there are not
// one: a stray continuation byte, an incomplete sequence, an overlong form,
// an encoded surrogate or a code point above U+10FFFF. `e` is the end of the
// bytes.
inline size_t utf8SequenceLength(const uint8_t* p, const uint8_t* e) {
  uint8_t b0 = p[0];
  size_t left = static_cast<size_t>(e - p);
  auto cont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return left >= 2 && cont(p[1]) ? 2 : 0;
  }
  // The second byte's range rules out the overlong forms (after E0 and F0),
  // the surrogates (after ED) and what lies above U+10FFFF (after F4).
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !cont(p[2])) return 0;
    uint8_t b1 = p[1];
    uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
    uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= lo && b1 <= hi ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !cont(p[2]) || !cont(p[3])) return 0;
    uint8_t b1 = p[1];
    uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
    uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= lo && b1 <= hi ? 4 : 0;
  }
  return 0;
}

// Decodes the character that starts at s[pos]. Returns its length in bytes
// (1 to 4) and sets *cp; returns 0 when the bytes there are not valid UTF-8
// (as utf8SequenceLength() says). pos must be < s.size().
inline size_t decodeUtf8(std::string_view s, size_t pos, char32_t* cp) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data()) + pos;
  if (p[0] < 0x80) {
    *cp = p[0];
    return 1;
  }
  size_t n = utf8SequenceLength(p, p + (s.size() - pos));
  if (n == 0) return 0;
  char32_t value = p[0] & (0x7Fu >> n);  // the lead byte's bits
  for (size_t i = 1; i < n; ++i) value = (value << 6) | (p[i] & 0x3Fu);
  *cp = value;
  return n;
}

// Writes the UTF-8 form of `cp` (at most U+10FFFF) at `out` and returns its
// length (1 to 4). A surrogate (U+D800 to U+DFFF) gets the three-byte form
// that decodeUtf8() refuses; only the Windows layer writes such a form.
inline size_t encodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of `cp` (as encodeUtf8()) to `*out`.
inline void appendUtf8(std::string* out, char32_t cp) {
  char bytes[4];
  out->append(bytes, encodeUtf8(cp, bytes));
}

// True when cp is a letter, mark, number, punctuation, symbol or U+0020.
bool isPrintable(char32_t cp);

}  // namespace text

#endif  // QBS_TEXT_UTF8_H_
