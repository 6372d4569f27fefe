// The two hot loops of the JSON reader and writer: finding the bytes of a
// string that need a closer look. Sixteen bytes at a time where the
// processor has SSE2 (every x86-64), a byte at a time elsewhere.
#ifndef QBS_JSON_JSON_SCAN_H_
#define QBS_JSON_JSON_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "text/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json::scan {

// Byte classes for the byte-at-a-time loops: bit 0 stops the reader (below
// 0x20, '"', '\\'), bit 1 stops the writer (those and '<', '>', '&', 0xE2),
// bit 2 marks the bytes of 0x80 and above.
struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 256; ++c) {
      bool reader = c < 0x20 || c == '"' || c == '\\';
      bool writer = reader || c == '<' || c == '>' || c == '&' || c == 0xE2;
      of[c] = static_cast<uint8_t>((reader ? 1 : 0) | (writer ? 2 : 0) | (c >= 0x80 ? 4 : 0));
    }
  }
};
inline constexpr ByteClasses kClasses;

// The reader's plain string bytes: 0x20 and above except '"' and '\\'.
// Returns the first byte at or after `s` that is not plain (or `e`), and
// sets `*high` when a skipped byte is 0x80 or above.
inline const uint8_t* skipPlain(const uint8_t* s, const uint8_t* e, bool* high) {
  unsigned seen = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i controlBits = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i zero = _mm_setzero_si128();
  while (e - s >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                                _mm_cmpeq_epi8(_mm_and_si128(v, controlBits), zero));
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    unsigned highs = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stops != 0) {
      unsigned at = static_cast<unsigned>(std::countr_zero(stops));
      seen |= highs & ((1U << at) - 1);
      *high = *high || seen != 0;
      return s + at;
    }
    seen |= highs;
    s += 16;
  }
#endif
  for (; s < e && (kClasses.of[*s] & 1) == 0; ++s) seen |= *s & 0x80;
  *high = *high || seen != 0;
  return s;
}

// The first byte in [s, e) that stops a decoded text's copy, or `e`: a
// backslash, and with `stopAtHigh` also a byte of 0x80 or above (where the
// text's UTF-8 is not known to be valid). The bytes up to `readable` (at or
// past `e`) may be read, so that the end of a text is found sixteen bytes
// at a time too rather than byte by byte.
template <bool stopAtHigh>
inline const uint8_t* findCopyStop(const uint8_t* s, const uint8_t* e, const uint8_t* readable) {
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8('\\');
  while (readable - s >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, slash)));
    if constexpr (stopAtHigh) stops |= static_cast<unsigned>(_mm_movemask_epi8(v));
    // The end of the text stops the scan like any other stop.
    if (e - s < 16) stops |= 1U << (e - s);
    if (stops != 0) return s + std::countr_zero(stops);
    s += 16;
  }
#else
  (void)readable;
#endif
  while (s < e && !(stopAtHigh && *s >= 0x80) && *s != '\\') ++s;
  return s;
}

// Whether the bytes [s, e) are valid UTF-8, by text::utf8SequenceLength
// character by character. The reference for isValidUtf8 and its fallback.
inline bool isValidUtf8Bytewise(const uint8_t* s, const uint8_t* e) {
  while (s < e) {
    if (*s < 0x80) {
      ++s;
      continue;
    }
    size_t n = text::utf8SequenceLength(s, e);
    if (n == 0) return false;
    s += n;
  }
  return true;
}

// Whether the bytes [s, e) are valid UTF-8 (as isValidUtf8Bytewise says).
// The bytes up to `readable` (past `e`) may be read. Sixteen bytes at a
// time: in the bit masks of a block, every continuation byte (0x80 to 0xBF)
// must be one that a lead byte before it asks for (one, two or three after
// it), and no lead byte may begin an overlong form (C0, C1; E0 or F0 with too
// small a second byte), a surrogate (ED with too large a second byte) or a
// code point past U+10FFFF (F4 with too large a second byte, F5 and above).
// The second bytes are those of the block loaded one byte later; they are
// compared as signed bytes, which orders the continuation bytes as they
// are (any other second byte fails the first rule anyway).
inline bool isValidUtf8(const uint8_t* s, const uint8_t* e, const uint8_t* readable) {
#if defined(__SSE2__)
  if (readable - e >= 16) {
    auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    uint32_t carry = 0;  // continuation bytes the last block asks of this one
    while (s < e) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      ptrdiff_t left = e - s;
      uint32_t inside = left >= 16 ? 0xFFFFU : (1U << left) - 1;
      auto mask = [inside](__m128i m) {
        return static_cast<uint32_t>(_mm_movemask_epi8(m)) & inside;
      };
      // Every block is checked in full, ASCII or not: a test for blocks of
      // ASCII only would be taken or not at random in texts that mix them.
      uint32_t high = mask(v);
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
      uint32_t cont = mask(_mm_cmplt_epi8(v, bytes(0xC0)));
      uint32_t lead = high & ~cont;
      uint32_t from3 = mask(_mm_cmpgt_epi8(v, bytes(0xDF))) & high;
      uint32_t from4 = mask(_mm_cmpgt_epi8(v, bytes(0xEF))) & high;
      uint32_t asked = (lead << 1) | (from3 << 2) | (from4 << 3) | carry;
      auto leadIs = [v](int b) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b))); };
      // C0 and C1; F5 and above (as signed bytes, above F4 is also every
      // byte below 0x80, which `high` leaves out); then the second bytes.
      __m128i bad = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, bytes(0xFE)), bytes(0xC0)),
                                 _mm_cmpgt_epi8(v, bytes(0xF4)));
      bad = _mm_or_si128(bad, _mm_and_si128(leadIs(0xE0), _mm_cmplt_epi8(next, bytes(0xA0))));
      bad = _mm_or_si128(bad, _mm_and_si128(leadIs(0xED), _mm_cmpgt_epi8(next, bytes(0x9F))));
      bad = _mm_or_si128(bad, _mm_and_si128(leadIs(0xF0), _mm_cmplt_epi8(next, bytes(0x90))));
      bad = _mm_or_si128(bad, _mm_and_si128(leadIs(0xF4), _mm_cmpgt_epi8(next, bytes(0x8F))));
      uint32_t refused = mask(bad) & high;
      if (refused != 0 || (asked & inside) != cont) return false;
      if (left < 16) return (asked >> left) == 0;
      carry = asked >> 16;
      s += 16;
    }
    return carry == 0;
  }
#else
  (void)readable;
#endif
  return isValidUtf8Bytewise(s, e);
}

// Space, line feed, carriage return and tab: one comparison and one bit
// test rather than four comparisons.
inline bool isBlank(char c) {
  constexpr uint64_t kBlanks =
      (uint64_t{1} << ' ') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r') | (uint64_t{1} << '\t');
  auto b = static_cast<uint8_t>(c);
  return b <= ' ' && ((kBlanks >> b) & 1) != 0;
}

// How many of the sixteen bytes from `p` (all readable) are spaces before
// the first that is not: 16 when all are.
inline unsigned leadingSpaces16(const char* p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
  // Bits 16 and up of ~spaces are set, so it is never zero (which spares
  // the count the test for it that std::countr_zero makes).
  return static_cast<unsigned>(__builtin_ctz(~spaces));
#else
  unsigned n = 0;
  while (n < 16 && p[n] == ' ') ++n;
  return n;
#endif
}

// Skips the blanks (space, line feed, carriage return, tab) from `p` on;
// returns the first other byte, or `e`. Most calls skip nothing; most of the
// others skip a line end and the spaces of indentation after it, which are
// counted sixteen bytes at a time. Anything else (no room for sixteen bytes,
// other blanks, longer runs) goes by the loop.
inline const char* skipBlanks(const char* p, const char* e) {
  if (p < e) {
    char c = *p;
    if (static_cast<uint8_t>(c) > ' ') return p;
    if (c == '\n' && e - p > 17) {
      // (Sixteen spaces are all skipped, and the byte after them looked at.)
      const char* q = p + 1 + leadingSpaces16(p + 1);
      if (static_cast<uint8_t>(*q) > ' ') return q;
    }
  }
  while (p < e && isBlank(*p)) {
    ++p;
    while (e - p >= 16) {
      unsigned n = leadingSpaces16(p);
      p += n;
      if (n < 16) break;
    }
  }
  return p;
}

#if defined(__SSE2__)
// The writer's stops among the sixteen bytes `v`, one bit per byte: bytes
// below 0x20, '"', '\\', '<', '>', '&' and 0xE2 (which may begin U+2028 or
// U+2029), and with `checkUtf8` every byte of 0x80 and above. The other
// bytes are written as they are.
inline unsigned writerStops(__m128i v, bool checkUtf8) {
  // Pairs of stops one bit apart are found by one compare each: v | 4 is
  // 0x26 for exactly '"' (0x22) and '&' (0x26), v | 2 is 0x3E for exactly
  // '<' (0x3C) and '>' (0x3E).
  const __m128i controlBits = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i stop = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(4)), _mm_set1_epi8('&')),
                   _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'))),
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2)))),
                   _mm_cmpeq_epi8(_mm_and_si128(v, controlBits), _mm_setzero_si128())));
  unsigned highs = checkUtf8 ? static_cast<unsigned>(_mm_movemask_epi8(v)) : 0U;
  return static_cast<unsigned>(_mm_movemask_epi8(stop)) | highs;
}
#endif

}  // namespace json::scan

#endif  // QBS_JSON_JSON_SCAN_H_
