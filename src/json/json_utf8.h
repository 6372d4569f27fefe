// UTF-8 sequence checks shared by the JSON reader and writer.
#ifndef QBS_JSON_JSON_UTF8_H_
#define QBS_JSON_JSON_UTF8_H_

#include <cstddef>
#include <cstdint>

namespace json::utf8 {

// The length (2 to 4) of the valid multi-byte UTF-8 sequence that starts at
// `p` (whose first byte is 0x80 or above), or 0 when the bytes there are not
// one: a stray continuation byte, an incomplete sequence, an overlong form,
// an encoded surrogate or a code point above U+10FFFF. `e` is the end of the
// bytes.
inline size_t sequenceLength(const uint8_t* p, const uint8_t* e) {
  uint8_t b0 = p[0];
  size_t left = static_cast<size_t>(e - p);
  auto cont = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return left >= 2 && cont(p[1]) ? 2 : 0;
  }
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

// Appends the UTF-8 form of `cp` (at most U+10FFFF, not a surrogate) to `out`
// and returns the number of bytes written (1 to 4).
inline size_t encode(uint32_t cp, char* out) {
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

}  // namespace json::utf8

#endif  // QBS_JSON_JSON_UTF8_H_
