/*
 * Builds the quoted forms by walking the text one UTF-8 character at a time and appending each
 * piece to a single output string. The double-quoted and single-quoted forms share one loop and
 * differ only in the quote passed in. The cutting of a first character reads bytes by the same
 * decoder, so it and the quoting agree on where a character ends.
 */
#include "text/quote.h"

#include "text/utf8.h"

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Takes the digits from the highest down, so short values keep their leading zeros: 0xA0 with four
// digits is shifted by 12, 8, 4 and 0 and gives 00a0.
void appendHex(std::string* out, char prefix, uint32_t value, int digits) {
  out->push_back('\\');
  out->push_back(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kHex[(value >> shift) & 0xF]);
  }
}

void appendQuoted(std::string* out, std::string_view s, char quote) {
  out->push_back(quote);
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    size_t len = decodeUtf8(s, i, &cp);
    if (len == 0) {
      appendHex(out, 'x', static_cast<unsigned char>(s[i]), 2);
      // Steps over one byte only, so a valid character right after a bad byte is still found.
      ++i;
      continue;
    }
    // Must come before the plain ASCII branch, which would let the quote and the backslash through
    // unescaped.
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x80 && cp >= 0x20 && cp != 0x7F) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x20 || cp == 0x7F) {
      switch (cp) {
        case '\a': out->append("\\a"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        case '\v': out->append("\\v"); break;
        default: appendHex(out, 'x', cp, 2); break;
      }
    } else if (isPrintable(cp)) {
      out->append(s.substr(i, len));
    } else if (cp < 0x10000) {
      appendHex(out, 'u', cp, 4);
    } else {
      appendHex(out, 'U', cp, 8);
    }
    i += len;
  }
  out->push_back(quote);
}

}  // namespace

std::string quoteText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(&out, s, '"');
  return out;
}

std::string quoteChar(std::string_view oneChar) {
  std::string out;
  appendQuoted(&out, oneChar, '\'');
  return out;
}

std::string_view firstChar(std::string_view s) {
  if (s.empty()) return s;
  char32_t cp;
  size_t len = decodeUtf8(s, 0, &cp);
  // A length of 0 becomes 1, so a non-empty text never yields an empty piece.
  return s.substr(0, len == 0 ? 1 : len);
}

}  // namespace text
