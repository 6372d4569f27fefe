// Conversion between the tool's UTF-8 texts and the UTF-16 of the Windows
// wide API (command line, file names).
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16:
// an unpaired surrogate is allowed. wideToUtf8 writes such a unit as the
// three-byte form of its code point and utf8ToWide reads that form back, so
// every name the system hands over can be used again to open the same file.
//
// UTF-8 itself is text/utf8.h's; this adds only the three-byte surrogate
// form. The functions are templates over the 16-bit unit type (wchar_t on
// Windows, char16_t where they are tested) and touch no system interface.
#ifndef QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_
#define QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace platform {

// The surrogate (U+D800 to U+DFFF) whose three-byte form (ED A0..BF 80..BF),
// which UTF-8 proper refuses, starts at in[pos]; 0 when there is none.
inline char32_t surrogateFormAt(std::string_view in, size_t pos) {
  if (in.size() - pos < 3) return 0;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(in[pos + i]); };
  if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF || (byte(2) & 0xC0) != 0x80) return 0;
  return 0xD000 | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
}

// Appends the UTF-16 form of `in` to `*out`. Returns false, leaving a partly
// converted `*out`, when `in` holds bytes that are not UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a value above
// U+10FFFF); three-byte surrogate forms are accepted as said above.
template <class Unit>
bool utf8ToWide(std::string_view in, std::basic_string<Unit>* out) {
  static_assert(sizeof(Unit) == 2, "UTF-16 needs 16-bit units");
  out->reserve(out->size() + in.size());
  for (size_t i = 0; i < in.size();) {
    char32_t cp;
    size_t n = text::decodeUtf8(in, i, &cp);
    if (n == 0) {
      cp = surrogateFormAt(in, i);
      if (cp == 0) return false;
      n = 3;
    }
    i += n;
    if (cp < 0x10000) {
      out->push_back(static_cast<Unit>(cp));
    } else {
      cp -= 0x10000;
      out->push_back(static_cast<Unit>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<Unit>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return true;
}

// Appends the UTF-8 form of the 16-bit units `in` to `*out`; a surrogate
// pair becomes one four-byte character, an unpaired surrogate its three-byte
// form. Never fails.
template <class Unit>
void wideToUtf8(std::basic_string_view<Unit> in, std::string* out) {
  static_assert(sizeof(Unit) == 2, "UTF-16 needs 16-bit units");
  out->reserve(out->size() + in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = static_cast<uint16_t>(in[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size()) {
      char32_t low = static_cast<uint16_t>(in[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    text::appendUtf8(out, cp);
  }
}

}  // namespace platform

#endif  // QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_
