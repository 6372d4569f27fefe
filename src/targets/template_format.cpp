#include "targets/template_format.h"

#include "text/quote.h"
#include "text/utf8.h"

namespace targets {

namespace {

struct Placeholder {
  bool minus = false;  // pad on the right
  bool sharp = false;  // #v quotes; #x adds 0x
  bool space = false;  // % x puts blanks between bytes
  bool zero = false;   // pad with zeros on the left
  int64_t width = -1;  // -1: none
  int64_t precision = -1;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the character at s[i]; an invalid byte is one character.
size_t charLength(std::string_view s, size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  char32_t cp;
  const size_t len = text::decodeUtf8(s, i, &cp);
  return len == 0 ? 1 : len;
}

size_t countChars(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += charLength(s, i)) ++count;
  return count;
}

// The longest prefix of `s` with at most `n` characters.
std::string_view cutChars(std::string_view s, int64_t n) {
  size_t i = 0;
  for (int64_t k = 0; k < n && i < s.size(); ++k) i += charLength(s, i);
  return s.substr(0, i);
}

void appendPadded(std::string* out, std::string_view body, const Placeholder& p) {
  const auto chars = static_cast<int64_t>(countChars(body));
  const size_t pad = p.width > chars ? static_cast<size_t>(p.width - chars) : 0;
  if (p.minus) {
    out->append(body);
    out->append(pad, ' ');
  } else {
    out->append(pad, p.zero ? '0' : ' ');
    out->append(body);
  }
}

void appendHex(std::string* out, std::string_view bytes, const Placeholder& p, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 5);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (p.space && i > 0) hex.push_back(' ');
    if (p.sharp && (p.space || i == 0)) hex.append(upper ? "0X" : "0x");
    const auto b = static_cast<unsigned char>(bytes[i]);
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0x0F]);
  }
  appendPadded(out, hex, p);
}

// Writes the argument as the verb asks, or the wrong-verb text.
void appendArgument(std::string* out, std::string_view arg, char32_t verb,
                    std::string_view verbBytes, const Placeholder& p) {
  const std::string_view cut = p.precision >= 0 ? cutChars(arg, p.precision) : arg;
  switch (verb) {
    case 's':
      appendPadded(out, cut, p);
      return;
    case 'v':
      if (p.sharp) {
        appendPadded(out, quoteText(cut), p);
      } else {
        appendPadded(out, cut, p);
      }
      return;
    case 'q':
      appendPadded(out, quoteText(cut), p);
      return;
    case 'x':
    case 'X':
      appendHex(out, cut, p, verb == 'X');
      return;
    default:
      out->append("%!");
      out->append(verbBytes);
      out->append("(string=");
      appendPadded(out, cut, p);
      out->push_back(')');
      return;
  }
}

}  // namespace

bool formatTemplate(std::string_view tmpl, std::string_view arg, std::string* result) {
  std::string& out = *result;
  out.clear();
  out.reserve(tmpl.size() + arg.size());
  const size_t n = tmpl.size();
  bool argUsed = false;
  bool indexed = false;  // an index was written: no EXTRA check at the end
  size_t i = 0;

  // Reads digits at tmpl[i] into *value, which stops growing just above
  // kMaxTemplateWidth. Returns false when there is no digit.
  auto readNumber = [&](int64_t* value) {
    if (i >= n || !isDigit(tmpl[i])) return false;
    int64_t v = 0;
    for (; i < n && isDigit(tmpl[i]); ++i) {
      if (v <= kMaxTemplateWidth) v = v * 10 + (tmpl[i] - '0');
    }
    *value = v;
    return true;
  };

  while (i < n) {
    // Each placeholder adds at most kMaxTemplateWidth padding to what it
    // writes, so the output stops growing soon after the bound.
    if (out.size() > kMaxTemplateOutput) return false;
    const size_t pct = tmpl.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(tmpl.substr(i));
      break;
    }
    out.append(tmpl.substr(i, pct - i));
    i = pct + 1;

    Placeholder p;
    bool goodIndex = true;
    for (; i < n; ++i) {
      const char c = tmpl[i];
      if (c == '-') {
        p.minus = true;
        p.zero = false;
      } else if (c == '0') {
        p.zero = !p.minus;
      } else if (c == '#') {
        p.sharp = true;
      } else if (c == ' ') {
        p.space = true;
      } else if (c != '+') {  // "+" is accepted: text has no sign
        break;
      }
    }

    // "[1]" points at the argument again; any other index is bad. A
    // malformed index skips only its "[".
    auto readIndex = [&] {
      if (i >= n || tmpl[i] != '[') return;
      indexed = true;
      int64_t number = 0;
      ++i;
      if (readNumber(&number) && i < n && tmpl[i] == ']') {
        ++i;
        if (number == 1) {
          argUsed = false;
          return;
        }
      }
      goodIndex = false;
    };

    readIndex();
    if (i < n && tmpl[i] == '*') {
      // A width from the argument list: the one argument is text.
      ++i;
      argUsed = true;
      out.append("%!(BADWIDTH)");
    } else if (readNumber(&p.width) && p.width > kMaxTemplateWidth) {
      p.width = -1;
      out.append("%!(BADWIDTH)");
    }
    if (i < n && tmpl[i] == '.') {
      ++i;
      readIndex();
      if (i < n && tmpl[i] == '*') {
        ++i;
        argUsed = true;
        out.append("%!(BADPREC)");
      } else if (!readNumber(&p.precision)) {
        p.precision = 0;
      } else if (p.precision > kMaxTemplateWidth) {
        p.precision = -1;
        out.append("%!(BADPREC)");
      }
    }
    readIndex();

    if (i >= n) {
      out.append("%!(NOVERB)");
      break;
    }
    char32_t verb = 0;
    size_t len = text::decodeUtf8(tmpl, i, &verb);
    if (len == 0) {
      len = 1;
      verb = 0xFFFD;
    }
    const std::string_view verbBytes = tmpl.substr(i, len);
    i += len;

    if (verb == '%') {
      out.push_back('%');
    } else if (!goodIndex) {
      out.append("%!").append(verbBytes).append("(BADINDEX)");
    } else if (argUsed) {
      out.append("%!").append(verbBytes).append("(MISSING)");
    } else {
      appendArgument(&out, arg, verb, verbBytes, p);
      argUsed = true;
    }
  }

  if (!argUsed && !indexed) {
    out.append("%!(EXTRA string=").append(arg).push_back(')');
  }
  return out.size() <= kMaxTemplateOutput;
}

}  // namespace targets
