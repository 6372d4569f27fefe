#include "json/json_number.h"

#include <algorithm>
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
bool literalOverflows(std::string_view s) {
  size_t mark = std::min(s.find_first_of("eE"), s.size());
  size_t point = std::min(s.find('.'), mark);
  size_t first = s.find_first_not_of("-0.");  // the first non-zero digit
  if (first >= mark) return false;            // all zeros: zero, never too large
  int64_t exp = first < point ? static_cast<int64_t>(point - first) - 1
                              : static_cast<int64_t>(point) - static_cast<int64_t>(first);
  int64_t written = 0;  // the exponent written, capped far beyond any double
  for (size_t i = mark + 1; i < s.size(); ++i) {
    if (isDigit(s[i]) && written < int64_t{1} << 52) written = written * 10 + (s[i] - '0');
  }
  bool negativeExp = mark + 1 < s.size() && s[mark + 1] == '-';
  return exp + (negativeExp ? -written : written) > 0;
}

// The powers of ten that are exact doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The quick cases below lean on one correctly rounded operation on doubles
// (where arithmetic runs in a wider precision they would round twice), and
// the writing of digits on words stored lowest byte first.
constexpr bool kQuickCases = FLT_EVAL_METHOD == 0 && std::endian::native == std::endian::little;

// Converts a literal of at most 19 digits and no exponent when that rounds
// once: its digits read as an integer w make an integer below 2^63, or, with
// f digits after the point, w is at most 2^53 (w and 10^f, f <= 19, are then
// exact doubles, so w / 10^f rounds correctly). Returns false for any other.
bool quickParse(std::string_view literal, double* out) {
  const char* p = literal.data();
  const char* e = p + literal.size();
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t w = 0;
  const char* point = nullptr;
  for (const char* q = p; q < e; ++q) {
    if (isDigit(*q)) {
      w = w * 10 + static_cast<uint64_t>(*q - '0');
    } else if (*q == '.') {
      point = q;
    } else {
      return false;  // an exponent
    }
  }
  // Beyond 19 digits w may have wrapped around.
  if (!kQuickCases || e - p - (point != nullptr) > 19) return false;
  double d;
  if (point == nullptr && w < uint64_t{1} << 63) {
    d = static_cast<double>(static_cast<int64_t>(w));
  } else if (point != nullptr && w <= uint64_t{1} << 53) {
    d = static_cast<double>(w) / kPow10[e - point - 1];
  } else {
    return false;
  }
  *out = negative ? -d : d;
  return true;
}

}  // namespace

bool parseNumberGeneral(std::string_view literal, double* out) {
  double d = 0;
  auto result = std::from_chars(literal.data(), literal.data() + literal.size(), d);
  if (result.ec == std::errc::result_out_of_range) {
    if (literalOverflows(literal)) return false;
    d = literal[0] == '-' ? -0.0 : 0.0;  // too small: zero with the sign kept
  }
  *out = d;
  return true;
}

bool parseNumber(std::string_view literal, double* out) {
  return quickParse(literal, out) || parseNumberGeneral(literal, out);
}

namespace {

// The eight digits of v < 10^8, with leading zeros, as ASCII in a word whose
// lowest byte holds the first digit. Halves, quarters and digits side by
// side: each step divides all lanes at once by a multiplication exact for
// the lane's range (x * 10486 >> 20 is x / 100 below 43,699; x * 103 >> 10
// is x / 10 below 1,029).
uint64_t eightDigits(uint32_t v) {
  uint64_t halves = v / 10000 | static_cast<uint64_t>(v % 10000) << 32;
  uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
  uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  return (tens | (pairs - tens * 10) << 8) + 0x3030303030303030;
}

constexpr uint64_t kZeros = 0x3030303030303030;  // "00000000"

// Writes the integer 0 < v < 10^16 at `out`, which has room for 16 bytes;
// returns the end of the number.
char* writeInteger(uint64_t v, char* out) {
  // The digits in words with leading zeros, which are shifted out.
  uint64_t low = eightDigits(static_cast<uint32_t>(v % 100000000));
  if (v < 100000000) {
    int zeros = std::countr_zero(low ^ kZeros) / 8;
    low >>= 8 * zeros;
    std::memcpy(out, &low, 8);
    return out + 8 - zeros;
  }
  uint64_t high = eightDigits(static_cast<uint32_t>(v / 100000000));
  int zeros = std::countr_zero(high ^ kZeros) / 8;
  high >>= 8 * zeros;
  std::memcpy(out, &high, 8);
  std::memcpy(out + 8 - zeros, &low, 8);
  return out + 16 - zeros;
}

// The shortest digits of a finite, non-zero x (at most 17, without a sign),
// then '0's up to the 22nd byte, so that an integer part of up to 21 digits
// is copied in one piece; and the decimal exponent of the first digit.
struct ShortestDigits {
  char text[40];
  size_t count = 0;
  int exp = 0;
};

// Finds the shortest digits of |x| when they are at most 15 and the value is
// a fraction within [1e-8, 1e15). Any two different decimals of at most 15
// significant digits read as different doubles (10^15 < 2^52), so a decimal
// of at most 15 digits that reads back as x is the only one of its length or
// shorter that does, and thus the shortest. The candidate is x scaled to 15
// digits and rounded to an integer; it is proven by reading it back with one
// correctly rounded division. Returns false when that fails.
bool quickShortest(double ax, ShortestDigits* out) {
  if (!kQuickCases || !(ax >= 1e-8 && ax < 1e15)) return false;
  // The decimal exponent of the first digit is floor(e2 * log10 2) or one
  // more, where 2^e2 <= ax < 2^(e2 + 1).
  int e2 = static_cast<int>(std::bit_cast<uint64_t>(ax) >> 52) - 1023;
  int lead = (e2 * 1233) >> 12;  // floor(e2 * log10 2) for |e2| < 1000
  int scale = std::min(14 - lead, 22);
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
  // Sixteen digits, the first of them '0', in two words. The value is below
  // 10^15: no integer part of more than 15 digits needs '0's after them.
  uint64_t high = eightDigits(static_cast<uint32_t>(w / 100000000));
  uint64_t low = eightDigits(static_cast<uint32_t>(w % 100000000));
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

// The shortest digits of the finite ax > 0 in general: those of its shortest
// scientific form.
void generalShortest(double ax, ShortestDigits* out) {
  char buf[40];  // "d" or "d.ddd", then 'e', a sign and the exponent
  char* end = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific).ptr;
  const char* mark = std::find(buf, end, 'e');
  std::memset(out->text, '0', sizeof out->text);
  out->text[0] = buf[0];
  out->count = mark - buf > 1 ? static_cast<size_t>(mark - buf - 1) : 1;
  std::memcpy(out->text + 1, buf + 2, out->count - 1);
  std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, out->exp);
}

// Writes the finite `x` in its shortest form: the fewest significant digits
// that read back as `x`, in plain decimal notation, or in exponent notation
// when x is not zero and below 1e-6 or at least 1e21 in magnitude.
char* formatFinite(double x, char* out, bool quick) {
  double ax = std::fabs(x);
  if (std::signbit(x)) *out++ = '-';
  if (ax < 1e16 && ax == static_cast<double>(static_cast<uint64_t>(ax))) {
    // An integer below 2^53 is exact, so its digits are the shortest. From
    // 2^53 to 10^16 the doubles are the even integers, each the nearest to
    // itself and to its odd neighbours, so no decimal of fewer digits but
    // those that end in zeros (and name the same integer) reads as it.
    uint64_t i = static_cast<uint64_t>(ax);
    if (quick && kQuickCases && i != 0) return writeInteger(i, out);
    return std::to_chars(out, out + 16, i).ptr;
  }
  ShortestDigits s;
  if (!quick || !quickShortest(ax, &s)) generalShortest(ax, &s);
  // Laid out in `text` with copies of a fixed size, which may run past the
  // end of the number: at most 24 bytes, the sign left out.
  char text[64];
  char* o = text;
  if (s.exp < -6 || s.exp >= 21) {
    o[0] = s.text[0];
    o[1] = '.';
    std::memcpy(o + 2, s.text + 1, 16);
    o += s.count > 1 ? s.count + 1 : 1;
    *o++ = 'e';
    *o++ = s.exp < 0 ? '-' : '+';
    o = std::to_chars(o, text + sizeof text, std::abs(s.exp)).ptr;
  } else if (s.exp < 0) {
    std::memcpy(o, "0.000000", 8);
    o += 1 - s.exp;  // "0." and -exp - 1 zeros
    std::memcpy(o, s.text, 24);
    o += s.count;
  } else {
    size_t intDigits = static_cast<size_t>(s.exp) + 1;
    std::memcpy(o, s.text, 24);  // past `count` the digits are '0'
    if (s.count > intDigits) {
      o[intDigits] = '.';
      std::memcpy(o + intDigits + 1, s.text + intDigits, 16);
      o += s.count + 1;
    } else {
      o += intDigits;
    }
  }
  std::memcpy(out, text, kMaxNumberText - 1);
  return out + (o - text);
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
