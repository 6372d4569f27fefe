#include "json/json_number.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;
constexpr uint64_t kTwoTo53 = uint64_t{1} << 53;

// The quick cases below lean on one correctly rounded operation on doubles;
// where arithmetic runs in a wider precision they would round twice.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
constexpr bool kQuickCases = true;
#else
constexpr bool kQuickCases = false;
#endif

// Converts the literal in [p, e) when that takes a single rounding: its
// digits but the zeros that lead a fraction, read as an integer w, and its
// decimal exponent q (value = w * 10^q) make either an integer below 2^63
// (q = 0, one correctly rounded conversion) or w at most 2^53 and |q| at
// most 22, where both w and 10^|q| are exact doubles and one multiplication
// or division rounds correctly. Returns false, leaving `*out` alone, for
// any other literal.
bool quickParse(const char* p, const char* e, double* out) {
  if (!kQuickCases) return false;
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t w = 0;
  const char* digits = p;
  for (; p < e && isDigit(*p); ++p) w = w * 10 + static_cast<uint64_t>(*p - '0');
  // Digits in w: an integer part has no leading zeros but a lone "0".
  int64_t count = p - digits;
  int64_t q = 0;
  if (p < e && *p == '.') {
    const char* fraction = ++p;
    if (w == 0) {
      while (p < e && *p == '0') ++p;  // zeros that lead the fraction of "0."
    }
    digits = p;
    for (; p < e && isDigit(*p); ++p) w = w * 10 + static_cast<uint64_t>(*p - '0');
    count += p - digits;
    q = -(p - fraction);
  }
  if (p < e) {  // 'e' or 'E', an optional sign, digits
    ++p;
    bool negativeExp = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int64_t exp = 0;
    for (; p < e; ++p) {
      if (exp < 1000000) exp = exp * 10 + (*p - '0');
    }
    q += negativeExp ? -exp : exp;
  }
  // Beyond 19 digits w may have wrapped around; the general conversion takes
  // those.
  if (count > 19) return false;
  double d;
  if (w == 0) {
    d = 0;  // zero whatever its exponent
  } else if (q == 0 && w < uint64_t{1} << 63) {
    d = static_cast<double>(static_cast<int64_t>(w));
  } else if (w <= kTwoTo53 && q >= -kMaxExactPow10 && q <= kMaxExactPow10) {
    double m = static_cast<double>(w);
    d = q < 0 ? m / kPow10[-q] : m * kPow10[q];
  } else {
    return false;
  }
  *out = negative ? -d : d;
  return true;
}

}  // namespace

bool parseNumberGeneral(std::string_view literal, double* out) {
  const char* p = literal.data();
  const char* e = p + literal.size();
  double d = 0;
  auto result = std::from_chars(p, e, d);
  if (result.ec == std::errc::result_out_of_range) {
    if (literalOverflows(p, e)) return false;
    d = *p == '-' ? -0.0 : 0.0;  // too small: zero with the sign kept
  }
  *out = d;
  return true;
}

bool parseNumber(std::string_view literal, double* out) {
  double d = 0;
  if (quickParse(literal.data(), literal.data() + literal.size(), &d)) {
    *out = d;
    return true;
  }
  return parseNumberGeneral(literal, out);
}

namespace {

// The shortest digits of a finite, non-zero x (at most 17, without a sign)
// and the decimal exponent of the first one. The buffer has room for copies
// of a fixed size beyond the digits. From the general conversion, the bytes
// after the digits are '0' up to the 22nd, so that the digits of an integer
// of up to 21 digits can be copied in one piece; the quick case, always a
// fraction of at most 15 digits, needs none.
struct ShortestDigits {
  char text[56];
  size_t count = 0;
  int exp = 0;
};

// The eight digits of v < 10^8, with leading zeros, as ASCII in a word that
// a little-endian store writes in order: the first digit in the lowest byte.
uint64_t eightDigits(uint32_t v) {
  // Halves, quarters and digits side by side in one word: each step divides
  // all lanes at once by a multiplication that is exact for the lane's range
  // (x * 10486 >> 20 is x / 100 below 43,699; x * 103 >> 10 is x / 10 below
  // 1,029).
  uint64_t halves = v / 10000 | static_cast<uint64_t>(v % 10000) << 32;
  uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  return (tens | (pairs - tens * 10) << 8) + 0x3030303030303030;
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The number of decimal digits of v > 0.
size_t decimalDigits(uint64_t v) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000,
                                         10000000000000000000U};
  // The count is floor(width * log10 2) or one more.
  size_t guess = static_cast<size_t>(std::bit_width(v) * 1233 >> 12);
  return guess + (v >= kPowers[guess]);
}

// Writes the integer i, |i| < 10^16, at `out`, which has room for 17
// bytes; returns the end of the number.
char* writeInteger(int64_t i, char* out) {
  if constexpr (!kLittleEndian) return std::to_chars(out, out + kMaxNumberText, i).ptr;
  if (i < 0) *out++ = '-';
  uint64_t v = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  size_t count = v == 0 ? 1 : decimalDigits(v);
  // The last `count` of sixteen digits with leading zeros, shifted down to
  // the start of their words: stored straight from the registers.
  uint64_t low = eightDigits(static_cast<uint32_t>(v % 100000000));
  if (count <= 8) {
    low >>= 8 * (8 - count);
    std::memcpy(out, &low, 8);
  } else {
    uint64_t high = eightDigits(static_cast<uint32_t>(v / 100000000)) >> (8 * (16 - count));
    std::memcpy(out, &high, 8);
    std::memcpy(out + count - 8, &low, 8);
  }
  return out + count;
}

// Finds the shortest digits of |x| when they are at most 15 and the value is
// a fraction within [1e-8, 1e15). Any two different decimals of at most 15
// significant digits read as different doubles (10^15 < 2^52), so a decimal
// of at most 15 digits that reads back as x is the only one of its length or
// shorter that does, and thus the shortest. The candidate is x scaled to 15
// digits and rounded to an integer; it is proven by reading it back with one
// correctly rounded division. Returns false when that fails.
bool quickShortest(double ax, ShortestDigits* out) {
  if (!kQuickCases || !kLittleEndian || !(ax >= 1e-8 && ax < 1e15)) return false;
  // The decimal exponent of the first digit is floor(e2 * log10 2) or one
  // more, where 2^e2 <= ax < 2^(e2 + 1).
  int e2 = static_cast<int>(std::bit_cast<uint64_t>(ax) >> 52) - 1023;
  int lead = (e2 * 1233) >> 12;  // floor(e2 * log10 2) for |e2| < 1000
  int scale = std::min(14 - lead, kMaxExactPow10);
  double y = ax * kPow10[scale];
  if (y >= 1e15) y = ax * kPow10[--scale];
  // y + 2^52 rounds y to an integer (y < 2^52), to the nearest, ties even.
  constexpr double kRound = 4503599627370496.0;
  uint64_t w = static_cast<uint64_t>((y + kRound) - kRound);
  // w and 10^scale are exact doubles: the division rounds once, as reading
  // the decimal w * 10^-scale does.
  if (w < 100000000000000 || w >= 1000000000000000 || scale <= 0 ||
      static_cast<double>(w) / kPow10[scale] != ax) {
    return false;
  }
  // Sixteen digits, the first of them '0', in two words; the last bytes in
  // memory are the highest of a word.
  uint64_t high = eightDigits(static_cast<uint32_t>(w / 100000000));
  uint64_t low = eightDigits(static_cast<uint32_t>(w % 100000000));
  constexpr uint64_t kZeros = 0x3030303030303030;
  size_t zeros =
      low != kZeros ? std::countl_zero(low ^ kZeros) / 8 : 8 + std::countl_zero(high ^ kZeros) / 8;
  uint64_t first = high >> 8 | low << 56;
  uint64_t rest = low >> 8;
  std::memcpy(out->text, &first, 8);
  std::memcpy(out->text + 8, &rest, 8);
  out->count = 15 - zeros;
  out->exp = 14 - scale;
  return true;
}

// The shortest digits of the finite, non-zero x in general: the digits and
// exponent of its shortest scientific form.
void generalShortest(double x, ShortestDigits* out) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* q = buf;
  if (*q == '-') ++q;
  std::memset(out->text, '0', sizeof out->text);
  out->count = 0;
  out->text[out->count++] = *q++;
  if (*q == '.') {
    for (++q; *q != 'e'; ++q) out->text[out->count++] = *q;
  }
  ++q;  // 'e'
  bool negativeExp = *q++ == '-';
  int exp = 0;
  for (; q < r.ptr; ++q) exp = exp * 10 + (*q - '0');
  out->exp = negativeExp ? -exp : exp;
}

// Writes the finite, non-zero `x` in its shortest form: the fewest
// significant digits that read back as `x`, in plain decimal notation, or in
// exponent notation when x is below 1e-6 or at least 1e21 in magnitude.
char* formatNonZero(double x, char* out, bool quick) {
  double ax = std::fabs(x);
  if (ax < 1e16) {
    // An integer below 2^53 is exact, so its digits are the shortest. From
    // 2^53 to 10^16 the doubles are the even integers, each the nearest to
    // itself and to its odd neighbours, so no decimal of fewer digits but
    // those that end in zeros (and name the same integer) reads as it.
    int64_t i = static_cast<int64_t>(x);
    if (static_cast<double>(i) == x) {
      return quick ? writeInteger(i, out) : std::to_chars(out, out + kMaxNumberText, i).ptr;
    }
  }
  ShortestDigits s;
  if (!quick || !quickShortest(ax, &s)) generalShortest(x, &s);
  const char* d = s.text;
  size_t count = s.count;
  int exp = s.exp;

  // Laid out in `text` with copies of a fixed size, which may run past the
  // end of the number; the text is at most 25 bytes.
  constexpr size_t kCopy = 32;
  char text[64];
  char* o = text;
  if (x < 0) *o++ = '-';
  if (exp < -6 || exp >= 21) {
    o[0] = d[0];
    o[1] = '.';
    std::memcpy(o + 2, d + 1, kCopy);
    o += count > 1 ? count + 1 : 1;
    *o++ = 'e';
    *o++ = exp < 0 ? '-' : '+';
    o = std::to_chars(o, text + sizeof text, exp < 0 ? -exp : exp).ptr;
  } else if (exp < 0) {
    std::memcpy(o, "0.000000", 8);
    o += 1 - exp;  // "0." and -exp - 1 zeros
    std::memcpy(o, d, kCopy);
    o += count;
  } else {
    size_t intDigits = static_cast<size_t>(exp) + 1;
    std::memcpy(o, d, kCopy);  // past `count` the digits are '0'
    if (count > intDigits) {
      o[intDigits] = '.';
      std::memcpy(o + intDigits + 1, d + intDigits, kCopy);
      o += count + 1;
    } else {
      o += intDigits;
    }
  }
  size_t size = static_cast<size_t>(o - text);
  std::memcpy(out, text, kMaxNumberText);
  return out + size;
}

char* formatFinite(double x, char* out, bool quick) {
  if (x != 0) return formatNonZero(x, out, quick);
  if (std::signbit(x)) *out++ = '-';
  *out++ = '0';
  return out;
}

}  // namespace

char* formatNumber(double x, char* out) { return formatFinite(x, out, true); }

char* formatNumberGeneral(double x, char* out) { return formatFinite(x, out, false); }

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
