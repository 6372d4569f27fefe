#include "json/json_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number literal that the conversion found out of range is too
// large (true) rather than too small (false): the decimal exponent of its
// first non-zero digit decides, since a too-small value lies below 1e-300
// and a too-large one above 1e300.
bool literalOverflows(const char* p, const char* e) {
  if (*p == '-') ++p;
  int64_t lead = 0;  // power of ten of the first non-zero digit
  bool found = false;
  const char* intStart = p;
  while (p < e && isDigit(*p)) ++p;
  const char* intEnd = p;
  for (const char* q = intStart; q < intEnd; ++q) {
    if (*q != '0') {
      lead = static_cast<int64_t>(intEnd - q) - 1;
      found = true;
      break;
    }
  }
  if (p < e && *p == '.') {
    ++p;
    const char* fracStart = p;
    while (p < e && isDigit(*p)) {
      if (!found && *p != '0') {
        lead = -static_cast<int64_t>(p - fracStart) - 1;
        found = true;
      }
      ++p;
    }
  }
  if (!found) return false;  // all zeros: zero, never too large
  int64_t exp = 0;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    constexpr int64_t kCap = int64_t{1} << 52;  // far beyond any double
    while (p < e) {
      if (exp < kCap) exp = exp * 10 + (*p - '0');
      ++p;
    }
    if (neg) exp = -exp;
  }
  return lead + exp > 0;
}

}  // namespace

bool parseNumber(std::string_view literal, double* out) {
  const char* p = literal.data();
  const char* e = p + literal.size();
  bool negative = *p == '-';
  const char* digits = negative ? p + 1 : p;
  bool shortInteger = e - digits <= 15;
  for (const char* q = digits; q < e && shortInteger; ++q) shortInteger = isDigit(*q);
  if (shortInteger) {
    // Up to 15 digits an integer is exact in a double: no rounding to do.
    uint64_t v = 0;
    for (const char* q = digits; q < e; ++q) v = v * 10 + static_cast<uint64_t>(*q - '0');
    double d = static_cast<double>(v);
    *out = negative ? -d : d;
    return true;
  }
  double d = 0;
  auto result = std::from_chars(p, e, d);
  if (result.ec == std::errc::result_out_of_range) {
    if (literalOverflows(p, e)) return false;
    d = negative ? -0.0 : 0.0;  // too small: zero with the sign kept
  }
  *out = d;
  return true;
}

namespace {

// Writes the finite, non-zero `x` in its shortest form: the fewest
// significant digits that read back as `x`, in plain decimal notation, or in
// exponent notation when x is below 1e-6 or at least 1e21 in magnitude.
char* formatNonZero(double x, char* out) {
  char buf[40];
  double ax = std::fabs(x);
  if (ax < 9007199254740992.0 && ax == std::floor(ax)) {
    // Integers below 2^53 are exact, so their digits are the shortest.
    return std::to_chars(out, out + kMaxNumberText, static_cast<int64_t>(x)).ptr;
  }
  // "-d.ddde+XX": the shortest digits and the decimal exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* q = buf;
  bool negative = *q == '-';
  if (negative) ++q;
  char digits[24];
  size_t count = 0;
  digits[count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) digits[count++] = *q;
  }
  ++q;  // 'e'
  bool negativeExp = *q++ == '-';
  int exp = 0;
  for (; q < r.ptr; ++q) exp = exp * 10 + (*q - '0');
  if (negativeExp) exp = -exp;

  char* o = out;
  if (negative) *o++ = '-';
  if (exp < -6 || exp >= 21) {
    *o++ = digits[0];
    if (count > 1) {
      *o++ = '.';
      for (size_t i = 1; i < count; ++i) *o++ = digits[i];
    }
    *o++ = 'e';
    *o++ = negativeExp ? '-' : '+';
    o = std::to_chars(o, out + kMaxNumberText, negativeExp ? -exp : exp).ptr;
  } else if (exp < 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = -1; i > exp; --i) *o++ = '0';
    for (size_t i = 0; i < count; ++i) *o++ = digits[i];
  } else {
    size_t intDigits = static_cast<size_t>(exp) + 1;
    for (size_t i = 0; i < intDigits; ++i) *o++ = i < count ? digits[i] : '0';
    if (count > intDigits) {
      *o++ = '.';
      for (size_t i = intDigits; i < count; ++i) *o++ = digits[i];
    }
  }
  return o;
}

}  // namespace

char* formatNumber(double x, char* out) {
  if (x != 0) return formatNonZero(x, out);
  if (std::signbit(x)) *out++ = '-';
  *out++ = '0';
  return out;
}

bool appendNumber(double x, std::string* out, std::string* err) {
  if (!std::isfinite(x)) {
    *err = "cannot write the number ";
    *err += std::isnan(x) ? "NaN" : x > 0 ? "+Inf" : "-Inf";
    *err += ": JSON numbers are finite";
    return false;
  }
  char text[kMaxNumberText];
  out->append(text, static_cast<size_t>(formatNumber(x, text) - text));
  return true;
}

}  // namespace json
