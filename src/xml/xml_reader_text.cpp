// The text half of the XML reader: character data, attribute values and
// CDATA content, with references resolved, line ends normalised and every
// character checked (xml_reader.h states what is accepted).
#include <cstdint>
#include <cstdio>

#include "text/utf8.h"
#include "xml/xml_reader.h"
#include "xml/xml_scan.h"

namespace xml {
namespace {

using scan::byteOf;
using scan::kNameTable;

int digitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// The first character of a text that XML does not accept. Reported only
// once the whole text has been read, so errors met while reading it (a bad
// reference, an unescaped "]]>") come first.
struct BadChar {
  enum Kind { kNone, kInvalidUtf8, kIllegal } kind = kNone;
  char32_t code = 0;

  void note(Kind k, char32_t c) {
    if (kind != kNone) return;
    kind = k;
    code = c;
  }
  std::string message() const {
    if (kind == kInvalidUtf8) return "invalid UTF-8";
    char buf[32];
    std::snprintf(buf, sizeof buf, "illegal character code U+%04X", static_cast<unsigned>(code));
    return buf;
  }
};

// Checks one character that is not plain ASCII at *p, advancing past it.
void checkChar(const char*& p, const char* end, BadChar* bad) {
  unsigned char c = byteOf(p);
  if (c < 0x80) {
    if (!isXmlChar(c)) bad->note(BadChar::kIllegal, c);
    ++p;
    return;
  }
  char32_t cp;
  size_t n = text::decodeUtf8(std::string_view(p, static_cast<size_t>(end - p)), 0, &cp);
  if (n == 0) {
    bad->note(BadChar::kInvalidUtf8, 0);
    ++p;
    return;
  }
  if (!isXmlChar(cp)) bad->note(BadChar::kIllegal, cp);
  p += n;
}

}  // namespace

bool XmlReader::readCData(Token* t) {
  std::string_view rest(p_, static_cast<size_t>(end_ - p_));
  size_t close = rest.find("]]>");
  if (close == std::string_view::npos) {
    return syntaxError(end_, "unexpected EOF in CDATA section");
  }
  const char* start = p_;
  const char* stop = p_ + close;
  p_ = stop + 3;
  BadChar bad;
  bool hasCr = false;
  for (const char* q = start; q != stop;) {
    unsigned char c = byteOf(q);
    if ((c >= 0x20 && c < 0x80) || c == '\t' || c == '\n') {
      ++q;
    } else if (c == '\r') {
      hasCr = true;
      ++q;
    } else {
      checkChar(q, stop, &bad);
    }
  }
  if (bad.kind != BadChar::kNone) return syntaxError(p_, bad.message());
  t->kind = TokenKind::kCharData;
  if (!hasCr) {
    t->text = std::string_view(start, static_cast<size_t>(stop - start));
    return true;
  }
  for (const char* q = start; q != stop; ++q) {
    if (*q != '\r') {
      scratch_.push_back(*q);
    } else {
      scratch_.push_back('\n');
      if (q + 1 != stop && q[1] == '\n') ++q;
    }
  }
  t->text = scratch_;
  return true;
}

// Reads character data (quote == 0: up to "<" or the end of the input) or an
// attribute value (up to the closing `quote`, which is consumed). The result
// is a view of the input unless a reference or a CR had to be rewritten.
// Sets textPlain_ when the text is a view the writer would copy unescaped
// (xml_scan.h kEscape).
bool XmlReader::readText(char quote, TextRef* out) {
  const char* start = p_;
  const char* run = p_;  // first byte not yet copied, once copying
  bool copying = false;
  bool escaped = false;  // holds a byte the writer escapes
  uint8_t plainBytes = quote == 0 ? scan::kPlainInText : scan::kPlainInValue;
  size_t off = scratch_.size();
  BadChar bad;
  const char* stop;
  for (;;) {
    p_ = scan::skipPlainText(p_, end_, plainBytes);
    if (p_ == end_) {
      if (quote != 0) return unexpectedEof();
      stop = p_;
      break;
    }
    char c = *p_;
    if (c == '<') {
      if (quote != 0) {
        ++p_;
        return syntaxError(p_, "unescaped < inside quoted string");
      }
      stop = p_;
      break;
    }
    if (quote != 0 && c == quote) {
      stop = p_++;
      break;
    }
    switch (c) {
      case '>':
        if (quote == 0 && p_ - start >= 2 && p_[-1] == ']' && p_[-2] == ']') {
          ++p_;
          return syntaxError(p_, "unescaped ]]> not in CDATA section");
        }
        escaped = true;
        ++p_;
        break;
      case '"':
      case '\'':
        escaped = true;
        ++p_;
        break;
      case '\r':
        scratch_.append(run, p_);
        copying = true;
        scratch_.push_back('\n');
        if (++p_ != end_ && *p_ == '\n') ++p_;
        run = p_;
        break;
      case '&': {
        scratch_.append(run, p_);
        copying = true;
        char32_t code = 0;
        bool illegal = false;
        if (!readReference(&illegal, &code)) return false;
        if (illegal) bad.note(BadChar::kIllegal, code);
        run = p_;
        break;
      }
      default:
        // Tab, LF in a value, or a byte XML does not allow; bytes from 0x80
        // are copied as they are.
        escaped |= byteOf(p_) < 0x80;
        checkChar(p_, end_, &bad);
        break;
    }
  }
  if (bad.kind != BadChar::kNone) return syntaxError(p_, bad.message());
  textPlain_ = !copying && !escaped;
  if (copying) {
    scratch_.append(run, stop);
    *out = TextRef{nullptr, off, scratch_.size() - off};
  } else {
    *out = TextRef{start, 0, static_cast<size_t>(stop - start)};
  }
  return true;
}

// Resolves the reference at p_ ("&...;") into scratch_. A character
// reference to a character XML does not allow sets *illegal and *code
// instead; the caller reports it once the text is complete.
bool XmlReader::readReference(bool* illegal, char32_t* code) {
  const char* amp = p_++;
  auto invalid = [&](bool terminated) {
    std::string message = "invalid character entity " + std::string(amp, p_);
    if (!terminated) message += " (no semicolon)";
    return syntaxError(p_, message);
  };
  if (p_ == end_) return unexpectedEof();
  if (*p_ == '#') {
    if (++p_ == end_) return unexpectedEof();
    int base = 10;
    if (*p_ == 'x') {
      base = 16;
      if (++p_ == end_) return unexpectedEof();
    }
    const char* digits = p_;
    char32_t n = 0;
    bool tooBig = false;
    for (int d; p_ != end_ && (d = digitValue(*p_, base)) >= 0; ++p_) {
      if (tooBig) continue;
      n = n * static_cast<char32_t>(base) + static_cast<char32_t>(d);
      tooBig = n > 0x10FFFF;
    }
    if (p_ == end_) return unexpectedEof();
    if (*p_ != ';') return invalid(false);
    bool empty = p_ == digits;
    ++p_;
    if (empty || tooBig) return invalid(true);
    if (!isXmlChar(n)) {
      *illegal = true;
      *code = n;
      return true;
    }
    text::appendUtf8(&scratch_, n);
    return true;
  }
  const char* name = p_;
  while (p_ != end_ && kNameTable[byteOf(p_)] != 0) ++p_;
  if (p_ == end_) return unexpectedEof();
  if (*p_ != ';') return invalid(false);
  std::string_view entity(name, static_cast<size_t>(p_ - name));
  ++p_;
  char c;
  if (entity == "lt") {
    c = '<';
  } else if (entity == "gt") {
    c = '>';
  } else if (entity == "amp") {
    c = '&';
  } else if (entity == "apos") {
    c = '\'';
  } else if (entity == "quot") {
    c = '"';
  } else {
    return invalid(true);
  }
  scratch_.push_back(c);
  return true;
}

}  // namespace xml
