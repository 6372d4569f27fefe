/*
 * Decides whether a byte string is an XML 1.0 name by decoding it as UTF-8, one code point at a
 * time, and testing each against the start or the follow-on ranges.
 */
#include "xml/xml.h"

#include "text/utf8.h"

namespace xml {
namespace {

bool isNameStartChar(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  }
  // The gaps at U+00D7 and U+00F7 leave out the multiplication and division signs.
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  if (c < 0x80) return isNameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  return isNameStartChar(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool isName(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    size_t n = text::decodeUtf8(s, i, &c);
    // A length of 0 means nothing could be decoded; going on would leave i in place and loop
    // forever.
    if (n == 0) return false;
    if (i == 0 ? !isNameStartChar(c) : !isNameChar(c)) return false;
    i += n;
  }
  return true;
}

}  // namespace xml
