/*
 * Works out what the text of a plain YAML scalar stands for, and converts bytes to and from
 * base64. resolvePlainScalar tries fixed words first, then uses the first character to rule out
 * numbers, then tries timestamp, integer and floating-point forms in that order; a text that
 * matches none is returned as ordinary text. The helpers that build a number write to the result
 * only once they have succeeded, so a failed attempt can be followed by the next one on the same
 * object. plainTextIsAmbiguous adds notations that the resolver itself treats as text. No state is
 * kept between calls.
 */
#include "version/yaml_scalar.h"

#include <cmath>
#include <cstdlib>

namespace yaml {
namespace {

// Accepts ASCII digits only, whatever the locale, and can take negative char values, which
// std::isdigit cannot.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base in use, so the single test d >= base in parseInteger turns away foreign
  // characters as well as digits too high for the base.
  return 99;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text == w) return true;
  }
  return false;
}

// Used only for the number attempts. Where the underscores stand is not checked: 1_000 and 1__000_
// both become 1000.
std::string withoutUnderscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out += c;
  }
  return out;
}

// An optional sign, then decimal digits, or 0x/0o/0b and digits of that base,
// or 0 and octal digits. Sets *r when the value fits a signed 64-bit integer,
// or an unsigned one when there is no sign.
bool parseInteger(std::string_view s, ResolvedScalar* r) {
  size_t i = 0;
  bool hasSign = false;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    hasSign = true;
    negative = s[i] == '-';
    ++i;
  }
  std::string_view digits = s.substr(i);
  int base = 10;
  // A lone 0 is too short for this branch and stays decimal. 017 becomes octal 15; 09 fails here
  // and is left to the floating-point form, which gives 9.0.
  if (digits.size() >= 2 && digits[0] == '0') {
    // Setting this bit turns an ASCII capital into its small letter, so 0X10 reads like 0x10.
    char prefix = static_cast<char>(digits[1] | 0x20);
    // Three characters are needed so that a digit can follow the prefix. A bare 0x goes to the
    // octal branch instead and fails there on the x.
    if (digits.size() >= 3 && prefix == 'x') {
      base = 16;
      digits.remove_prefix(2);
    } else if (digits.size() >= 3 && prefix == 'o') {
      base = 8;
      digits.remove_prefix(2);
    } else if (digits.size() >= 3 && prefix == 'b') {
      base = 2;
      digits.remove_prefix(2);
    } else {
      base = 8;  // a leading zero: octal, and only when every digit is octal
      digits.remove_prefix(1);
    }
  }
  if (digits.empty()) return false;
  uint64_t magnitude = 0;
  // The largest magnitude that can be multiplied by the base without wrapping; the addition of the
  // digit needs its own test below.
  const uint64_t limit = UINT64_MAX / static_cast<uint64_t>(base);
  for (char c : digits) {
    int d = digitValue(c);
    if (d >= base) return false;
    if (magnitude > limit) return false;
    uint64_t next = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Catches a wrap caused by the last digit alone. For 18446744073709551616 the product ends in
    // 610 and still fits, but adding 6 wraps to 0, which is less than the product.
    if (next < magnitude * static_cast<uint64_t>(base)) return false;
    magnitude = next;
  }
  constexpr uint64_t kSignedLimit = uint64_t{1} << 63;
  if (negative) {
    if (magnitude > kSignedLimit) return false;
    // 2^63 has no positive signed counterpart to negate, so the lowest value is written out
    // directly.
    r->intValue = magnitude == kSignedLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else if (magnitude < kSignedLimit) {
    r->intValue = static_cast<int64_t>(magnitude);
  } else if (!hasSign) {
    // Unsigned values from 2^63 up to 2^64 - 1 go into the other field, and the flag tells callers
    // which field to read.
    r->uintValue = magnitude;
    r->intIsUnsigned = true;
  } else {
    // With an explicit plus sign a value this large is not an integer here; the resolver then
    // tries it as a floating-point number.
    return false;
  }
  // Set last, after every test has passed. The resolver relies on this when it hands the same
  // object to parseFloat after a failure here.
  r->kind = ScalarKind::kInt;
  return true;
}

// Digits, then optionally an exponent: the tail shared by both float forms.
// Returns the position after the exponent, or npos when malformed.
size_t skipExponent(std::string_view s, size_t i) {
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // npos cannot equal the length of a text, so both callers reject a form such as 1e through
    // their usual comparison with the size.
    if (i == start) return std::string_view::npos;
  }
  return i;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool hasDecimalNumberForm(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // A leading full stop needs a digit after it, while one that follows digits does not: .5 and 2.
  // pass, but a sign and a full stop alone do not.
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  } else {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  i = skipExponent(s, i);
  return i == s.size();
}

// Converts a text of the decimal number form; false when it lies outside the
// range of a double (an underflow to zero is fine).
bool parseFloat(const std::string& s, ResolvedScalar* r) {
  // Callers have checked the form beforehand, so the wider grammar of strtod, such as hexadecimal
  // numbers or the word inf, does not come into play and no end pointer is needed.
  double v = std::strtod(s.c_str(), nullptr);
  // 1e400 overflows to infinity and is refused with *r unchanged, so it stays text. The written
  // infinities are handled by the resolver without coming here.
  if (std::isinf(v)) return false;
  r->kind = ScalarKind::kFloat;
  r->floatValue = v;
  return true;
}

// Reads one or two digits at s[*i] (two when two are there).
bool readOneOrTwoDigits(std::string_view s, size_t* i, int* value) {
  // A third digit is left unread, and the caller fails on it when it expects a separator: in
  // 2021-123-1 the month reads as 12 and the 3 is not a hyphen.
  if (*i >= s.size() || !isDigit(s[*i])) return false;
  *value = s[*i] - '0';
  ++*i;
  if (*i < s.size() && isDigit(s[*i])) {
    *value = *value * 10 + (s[*i] - '0');
    ++*i;
  }
  return true;
}

bool readTwoDigits(std::string_view s, size_t* i, int* value) {
  if (*i + 2 > s.size() || !isDigit(s[*i]) || !isDigit(s[*i + 1])) return false;
  *value = (s[*i] - '0') * 10 + (s[*i + 1] - '0');
  *i += 2;
  return true;
}

// The month must be from 1 to 12, because it indexes the table; isTimestamp tests that first.
// Century years are leap years only when divisible by 400, so 2000 has a 29 February and 1900 does
// not.
int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

// hh:mm:ss with one or two digits each, then optionally a full stop and at
// least one digit.
bool readTimeOfDay(std::string_view s, size_t* i) {
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!readOneOrTwoDigits(s, i, &hour) || hour > 23) return false;
  if (*i >= s.size() || s[*i] != ':') return false;
  ++*i;
  if (!readOneOrTwoDigits(s, i, &minute) || minute > 59) return false;
  if (*i >= s.size() || s[*i] != ':') return false;
  ++*i;
  if (!readOneOrTwoDigits(s, i, &second) || second > 59) return false;
  // A full stop without a digit after it is not consumed, so the caller finds it where the end or
  // the zone should be and rejects the text.
  if (*i + 1 < s.size() && s[*i] == '.' && isDigit(s[*i + 1])) {
    ++*i;
    while (*i < s.size() && isDigit(s[*i])) ++*i;
  }
  return true;
}

// YYYY-M-D, alone, with " h:m:s[.f]", or with "Th:m:s[.f]" (or t) and a zone
// Z or +hh:mm / -hh:mm.
bool isTimestamp(std::string_view s) {
  // Ensures that the four year digits and the hyphen at index 4 can be read.
  if (s.size() < 5) return false;
  for (size_t k = 0; k < 4; ++k) {
    if (!isDigit(s[k])) return false;
  }
  if (s[4] != '-') return false;
  int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  size_t i = 5;
  int month = 0;
  int day = 0;
  if (!readOneOrTwoDigits(s, &i, &month) || month < 1 || month > 12) return false;
  if (i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!readOneOrTwoDigits(s, &i, &day) || day < 1 || day > daysInMonth(year, month)) {
    return false;
  }
  if (i == s.size()) return true;
  // After a space nothing may follow the time, not even a zone.
  if (s[i] == ' ') {
    ++i;
    return readTimeOfDay(s, &i) && i == s.size();
  }
  if (s[i] != 'T' && s[i] != 't') return false;
  ++i;
  // After T a zone is required, so 2021-01-07T10:30:00 on its own is not a timestamp and ends up
  // as text.
  if (!readTimeOfDay(s, &i) || i >= s.size()) return false;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  ++i;
  int zoneHour = 0;
  int zoneMinute = 0;
  if (!readTwoDigits(s, &i, &zoneHour) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!readTwoDigits(s, &i, &zoneMinute)) return false;
  // Offsets of 24 hours or 60 minutes do occur in the wild and are accepted.
  return zoneHour <= 24 && zoneMinute <= 60 && i == s.size();
}

// Position in this string is the sextet value; base64Value is the inverse and must be kept in step
// with it.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

ResolvedScalar resolvePlainScalar(std::string_view text) {
  ResolvedScalar r;
  if (isOneOf(text, {"", "~", "null", "Null", "NULL"})) {
    r.kind = ScalarKind::kNull;
    return r;
  }
  if (isOneOf(text, {"true", "True", "TRUE", "false", "False", "FALSE"})) {
    r.kind = ScalarKind::kBool;
    return r;
  }
  if (isOneOf(text, {".nan", ".NaN", ".NAN"})) {
    r.kind = ScalarKind::kFloat;
    r.floatValue = std::nan("");
    return r;
  }
  if (isOneOf(text, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF"})) {
    r.kind = ScalarKind::kFloat;
    r.floatValue = HUGE_VAL;
    return r;
  }
  if (isOneOf(text, {"-.inf", "-.Inf", "-.INF"})) {
    r.kind = ScalarKind::kFloat;
    r.floatValue = -HUGE_VAL;
    return r;
  }
  char first = text[0];
  if (first == '.') {
    // A full stop, digits and an optional exponent; underscores not allowed.
    size_t i = 1;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == 1) return r;
    if (skipExponent(text, i) != text.size()) return r;
    // The result can be ignored: when the number is too large, r is unchanged and the scalar stays
    // text.
    parseFloat(std::string(text), &r);
    return r;
  }
  if (!isDigit(first) && first != '+' && first != '-') return r;
  // Tested on the text as written, before underscores are dropped, so a date with underscores in
  // it does not count.
  if (isTimestamp(text)) {
    r.kind = ScalarKind::kTimestamp;
    return r;
  }
  std::string plain = withoutUnderscores(text);
  // Integers come first because the decimal form matches them too, and 3 would otherwise be a
  // floating-point number. One too large for 64 bits falls through and becomes a double.
  if (parseInteger(plain, &r)) return r;
  if (hasDecimalNumberForm(plain)) parseFloat(plain, &r);
  return r;
}

// The switch has no default label, so compilers that check enumerations can point out a kind added
// later.
const char* kindTag(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::kNull:
      return "!!null";
    case ScalarKind::kBool:
      return "!!bool";
    case ScalarKind::kInt:
      return "!!int";
    case ScalarKind::kFloat:
      return "!!float";
    case ScalarKind::kTimestamp:
      return "!!timestamp";
    case ScalarKind::kText:
      break;
  }
  return "!!str";
}

// [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
bool isBase60Number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t n = i - start;
    // A group of two digits goes up to 59, and a single digit may be any: 190:20:30.15 matches,
    // 1:60 does not.
    if (n == 0 || n > 2 || (n == 2 && s[start] > '5')) return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

// These are booleans in YAML 1.1. resolvePlainScalar reads them as text, so they matter only to
// plainTextIsAmbiguous.
bool isOldBoolWord(std::string_view text) {
  return isOneOf(text, {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON", "n", "N", "no", "No", "NO",
                        "off", "Off", "OFF"});
}

// True when the text, written without quotes, would be read as something other than text, either
// by resolvePlainScalar or under the older base 60 and boolean notations.
bool plainTextIsAmbiguous(std::string_view text) {
  return resolvePlainScalar(text).kind != ScalarKind::kText || isBase60Number(text) ||
         isOldBoolWord(text);
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  // Four characters for each group of three bytes, started or full: 4 bytes give (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The step through unsigned char prevents sign extension. A byte from 0x80 up would otherwise
    // set high bits, and v >> 18 could run past the 64 entries of the alphabet.
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One byte left over gives two characters and two padding signs, two bytes give three and one.
  // The letter a, 0x61, splits into the sextets 24 and 16 and becomes YQ==.
  if (rest > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kBase64Alphabet[v >> 18];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The text must not point into *out, which is cleared before reading starts. On failure *out may
// hold the bytes decoded so far.
bool decodeBase64(std::string_view text, std::string* out) {
  out->clear();
  uint32_t acc = 0;
  int have = 0;     // sextets in `acc`
  int padding = 0;  // '=' seen
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = base64Value(c);
    // Once padding has begun, only more padding and line breaks may follow. Spaces are refused
    // everywhere.
    if (v < 0 || padding > 0) return false;
    acc = acc << 6 | static_cast<uint32_t>(v);
    // Four sextets make three bytes: YWL/ gives 24, 22, 11 and 63, which join to 0x6162FF.
    if (++have == 4) {
      out->push_back(static_cast<char>(acc >> 16));
      out->push_back(static_cast<char>((acc >> 8) & 0xFF));
      out->push_back(static_cast<char>(acc & 0xFF));
      acc = 0;
      have = 0;
    }
  }
  // Complete groups take no padding, so YWJj passes and YWJj= does not.
  if (have == 0) return padding == 0;
  // A single sextet is too short for a byte, and padding is mandatory: YQ is refused, YQ==
  // accepted.
  if (have == 1 || have + padding != 4) return false;
  if (have == 2) {
    // Two sextets hold 12 bits, of which the low 4 are dropped: for YQ== acc is 0x610, which gives
    // 0x61. Three sextets hold 18 bits and drop 2. The dropped bits are not required to be zero.
    out->push_back(static_cast<char>(acc >> 4));
  } else {
    out->push_back(static_cast<char>(acc >> 10));
    out->push_back(static_cast<char>((acc >> 2) & 0xFF));
  }
  return true;
}

}  // namespace yaml
