// Conversion between the tool's UTF-8 texts and the UTF-16 of the Windows
// wide API (command line, file names).
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16:
// an unpaired surrogate is allowed. wideToUtf8 writes such a unit as the
// three-byte form of its code point and utf8ToWide reads that form back, so
// every name the system hands over can be used again to open the same file.
//
// The functions are templates over the 16-bit unit type (wchar_t on Windows,
// char16_t where they are tested) and touch no system interface.
#ifndef QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_
#define QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Appends the UTF-16 form of `in` to `*out`. Returns false, leaving a partly
// converted `*out`, when `in` holds bytes that are not UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a value above
// U+10FFFF); three-byte surrogate forms are accepted as said above.
template <class Unit>
bool utf8ToWide(std::string_view in, std::basic_string<Unit>* out) {
  static_assert(sizeof(Unit) == 2, "UTF-16 needs 16-bit units");
  out->reserve(out->size() + in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      out->push_back(static_cast<Unit>(b));
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1Fu, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0Fu, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07u, min = 0x10000;
    } else {
      return false;  // continuation byte, C0/C1 lead or F5..FF
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      unsigned char c = p[i];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF) return false;
    p += extra + 1;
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
    uint32_t cp = static_cast<uint16_t>(in[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size()) {
      uint32_t low = static_cast<uint16_t>(in[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace platform

#endif  // QBS_PLATFORM_WINDOWS_WIDE_TEXT_H_
