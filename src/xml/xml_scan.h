// Byte-class scans for the XML reader and writer: each returns the first
// position in [p, end) whose byte leaves the class. With SSE2 (every x86-64
// compiler has it) 16 bytes are classified at a time; elsewhere, and for the
// last bytes, one at a time through a table. Both give the same answers.
#ifndef QBS_XML_XML_SCAN_H_
#define QBS_XML_XML_SCAN_H_

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml::scan {

using Table = std::array<uint8_t, 256>;

// Name bytes: ASCII letters, digits, '_', ':', '.', '-' and every byte of a
// multi-byte character (whether those form a valid name is checked after).
// The value tells more: kColon for ':', kHigh for bytes from 0x80.
inline constexpr uint8_t kNameChar = 1, kColon = 2, kHigh = 4;
constexpr Table makeNameTable() {
  Table t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kNameChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kNameChar;
  t['_'] = t['.'] = t['-'] = kNameChar;
  t[':'] = kNameChar | kColon;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kNameChar | kHigh;
  return t;
}
inline constexpr Table kNameTable = makeNameTable();

// Text bytes that need no attention: printable ASCII and LF, except those
// that end text, start a reference, may close "]]>" or a quoted value. LF
// has its own bit: it needs no attention in character data, but the writer
// escapes it in attribute values. Tab stops both scans, since the writer
// escapes it everywhere.
inline constexpr uint8_t kPlainInText = 1, kPlainInValue = 2;
constexpr Table makeTextTable() {
  Table t{};
  for (int c = 0x20; c < 0x80; ++c) t[c] = kPlainInText | kPlainInValue;
  t['\n'] = kPlainInText;
  t['<'] = t['&'] = t['>'] = t['"'] = t['\''] = 0;
  return t;
}
inline constexpr Table kPlainText = makeTextTable();

// Bytes the writer escapes: bit 1 in character data, bit 2 in attribute
// values (which also escape LF).
inline constexpr uint8_t kEscapeText = 1, kEscapeAttr = 2;
constexpr Table makeEscapeTable() {
  Table t{};
  for (unsigned char c : {'&', '<', '>', '"', '\'', '\t', '\r'}) t[c] = kEscapeText | kEscapeAttr;
  t['\n'] = kEscapeAttr;
  return t;
}
inline constexpr Table kEscape = makeEscapeTable();

inline uint8_t byteOf(const char* p) { return static_cast<uint8_t>(*p); }

#if defined(__SSE2__)
inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i eq(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }
// Bytes in [lo, hi], compared without sign.
inline __m128i inRange(__m128i x, char lo, char hi) {
  __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(hi - lo))),
                        _mm_setzero_si128());
}
inline unsigned maskOf(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(x)); }
#endif

// Skips name bytes; sets kColon and kHigh in *seen when it met such bytes
// (other bits of *seen are unspecified).
inline const char* skipName(const char* p, const char* end, uint8_t* seen) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i x = load16(p);
    __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    __m128i name = _mm_or_si128(
        _mm_or_si128(inRange(lower, 'a', 'z'), inRange(x, '0', '9')),
        _mm_or_si128(_mm_or_si128(eq(x, '_'), eq(x, '.')), _mm_or_si128(eq(x, '-'), eq(x, ':'))));
    unsigned high = maskOf(x);  // bytes from 0x80
    unsigned stop = ~(maskOf(name) | high) & 0xFFFFu;
    unsigned part = stop == 0 ? 0xFFFFu : (1u << __builtin_ctz(stop)) - 1;
    if ((high & part) != 0) *seen |= kHigh;
    if ((maskOf(eq(x, ':')) & part) != 0) *seen |= kColon;
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p != end && kNameTable[byteOf(p)] != 0) *seen |= kNameTable[byteOf(p++)];
  return p;
}

// Skips ASCII name bytes other than ':' (kNameTable value exactly
// kNameChar): letters, digits, '_', '.' and '-'.
inline const char* skipAsciiName(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i x = load16(p);
    __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    // '-', '.', '/' and the digits are one range; '/' is taken out.
    __m128i marks = _mm_andnot_si128(eq(x, '/'), inRange(x, '-', '9'));
    __m128i name = _mm_or_si128(_mm_or_si128(inRange(lower, 'a', 'z'), marks), eq(x, '_'));
    unsigned stop = ~maskOf(name) & 0xFFFFu;
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p != end && kNameTable[byteOf(p)] == kNameChar) ++p;
  return p;
}

// Skips text bytes that need no attention in character data (`which` is
// kPlainInText) or in an attribute value (kPlainInValue).
inline const char* skipPlainText(const char* p, const char* end, uint8_t which) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i x = load16(p);
    // Signed: below 0x20 or from 0x80; LF let through in character data.
    __m128i odd = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
    if (which == kPlainInText) odd = _mm_andnot_si128(eq(x, '\n'), odd);
    __m128i marks = _mm_or_si128(_mm_or_si128(eq(x, '<'), eq(x, '&')),
                                 _mm_or_si128(_mm_or_si128(eq(x, '>'), eq(x, '"')), eq(x, '\'')));
    unsigned stop = maskOf(_mm_or_si128(odd, marks));
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p != end && (kPlainText[byteOf(p)] & which) != 0) ++p;
  return p;
}

// Skips bytes the writer copies unescaped; `which` is kEscapeText or
// kEscapeAttr.
inline const char* skipUnescaped(const char* p, const char* end, uint8_t which) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i x = load16(p);
    __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(eq(x, '&'), eq(x, '<')), _mm_or_si128(eq(x, '>'), eq(x, '"'))),
        _mm_or_si128(_mm_or_si128(eq(x, '\''), eq(x, '\t')), eq(x, '\r')));
    if (which == kEscapeAttr) marks = _mm_or_si128(marks, eq(x, '\n'));
    unsigned stop = maskOf(marks);
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p != end && (kEscape[byteOf(p)] & which) == 0) ++p;
  return p;
}

}  // namespace xml::scan

#endif  // QBS_XML_XML_SCAN_H_
