// The quick cases of number conversion against the general conversions, on
// random numbers of the shapes the quick cases take and at their borders:
// the same double (to the bit) from every literal, the same bytes from every
// double. The general writing is checked in turn against a plain model of
// the notation built from the shortest scientific form.
#include "json/json_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The two conversions of `literal` agree: both fail, or both give the same
// bits. Returns the double.
double expectSameParse(const std::string& literal) {
  double quick = 1;
  double general = 2;
  bool quickOk = json::parseNumber(literal, &quick);
  bool generalOk = json::parseNumberGeneral(literal, &general);
  EXPECT_EQ(quickOk, generalOk) << literal;
  if (quickOk && generalOk) {
    EXPECT_EQ(std::bit_cast<uint64_t>(quick), std::bit_cast<uint64_t>(general)) << literal;
  }
  return general;
}

std::string formatted(double x, bool general) {
  char text[json::kMaxNumberText];
  char* end = general ? json::formatNumberGeneral(x, text) : json::formatNumber(x, text);
  return std::string(text, end);
}

// The notation from the shortest scientific form of `x`, built with strings.
std::string modelText(double x) {
  if (x == 0) return std::signbit(x) ? "-0" : "0";
  char buf[40];
  char* end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  std::string s(buf, end);
  if (x < 0) s.erase(0, 1);
  size_t e = s.find('e');
  int exp = std::stoi(s.substr(e + 1));
  std::string digits = s.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point
  std::string out = x < 0 ? "-" : "";
  if (exp < -6 || exp >= 21) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exp));
  } else if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  } else {
    size_t intDigits = static_cast<size_t>(exp) + 1;
    digits.resize(std::max(digits.size(), intDigits), '0');
    out += digits.substr(0, intDigits);
    if (digits.size() > intDigits) {
      out += '.';
      out += digits.substr(intDigits);
    }
  }
  return out;
}

// Both ways of writing `x` agree with each other and the model, and the text
// reads back as `x`.
void expectSameFormat(double x) {
  std::string quick = formatted(x, false);
  std::string general = formatted(x, true);
  ASSERT_EQ(quick, general) << std::bit_cast<uint64_t>(x);
  ASSERT_EQ(general, modelText(x)) << std::bit_cast<uint64_t>(x);
  double back = 0;
  ASSERT_TRUE(json::parseNumberGeneral(general, &back)) << general;
  ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(x)) << general;
}

std::string randomDigits(std::mt19937_64& rng, size_t n, bool leadingNonZero) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    char low = i == 0 && leadingNonZero ? '1' : '0';
    s += static_cast<char>(low + static_cast<char>(rng() % static_cast<uint64_t>('9' - low + 1)));
  }
  return s;
}

// A random literal: an integer part of `intDigits` digits (0 for "0"), then
// `fracDigits` after a point, then an exponent in [-expRange, expRange] if
// `expRange` >= 0, with either mark and an optional sign.
std::string randomLiteral(std::mt19937_64& rng, size_t intDigits, size_t fracDigits, int expRange) {
  std::string s = rng() % 2 ? "-" : "";
  s += intDigits == 0 ? "0" : randomDigits(rng, intDigits, true);
  if (fracDigits > 0) {
    s += '.';
    s += randomDigits(rng, fracDigits, false);
  }
  if (expRange >= 0) {
    int exp = static_cast<int>(rng() % static_cast<uint64_t>(2 * expRange + 1)) - expRange;
    s += rng() % 2 ? "e" : "E";
    if (exp < 0) {
      s += "-";
    } else if (rng() % 2) {
      s += "+";
    }
    if (rng() % 4 == 0) s += "0";  // a leading zero in the exponent
    s += std::to_string(std::abs(exp));
  }
  return s;
}

TEST(JsonNumberTest, ParseAgreesOnRandomLiterals) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 1000000; ++i) {
    // Integers of up to 21 digits; decimals of up to 24 digits, with and
    // without an exponent around the exact powers of ten.
    size_t shape = rng() % 3;
    size_t intDigits = rng() % 22;
    size_t fracDigits = shape == 0 ? 0 : 1 + rng() % (24 - std::min<size_t>(intDigits, 20));
    int expRange = shape == 2 ? 30 : -1;
    expectSameParse(randomLiteral(rng, intDigits, fracDigits, expRange));
  }
}

TEST(JsonNumberTest, ParseAgreesAtTheBorders) {
  std::vector<std::string> literals = {"0",
                                       "-0",
                                       "0.0",
                                       "-0.0",
                                       "-0e5",
                                       "0e400",
                                       "-0.000e-400",
                                       "0.0000000000000000000000e99999",
                                       "1",
                                       "-1",
                                       "9007199254740991",
                                       "9007199254740992",
                                       "9007199254740993",
                                       "9007199254740995",
                                       "9007199254740993.0",
                                       "900719925474099.2",
                                       "900719925474099.3",
                                       "0.9007199254740992",
                                       "-0.9007199254740993",
                                       "922337203685477580.7",
                                       "0.000000000000000001",
                                       "0.0000000000000000001",
                                       "0.0000000000000000000000001",
                                       "9007199254740993e0",
                                       "900719925474099.3e1",
                                       "9223372036854775807",
                                       "9223372036854775808",
                                       "-9223372036854775808",
                                       "9999999999999999999",
                                       "10000000000000000000",
                                       "18446744073709551615",
                                       "18446744073709551616",
                                       "123456789012345678901234567890",
                                       "1e22",
                                       "1e23",
                                       "9007199254740991e22",
                                       "9007199254740992e22",
                                       "9007199254740993e22",
                                       "9007199254740991e-22",
                                       "9007199254740993e-22",
                                       "1e-22",
                                       "1e-23",
                                       "4.9e-324",
                                       "2.5e-324",
                                       "1.7976931348623157e308",
                                       "1e400",
                                       "-1e400",
                                       "1e-400",
                                       "0.1",
                                       "0.3",
                                       "0.30000000000000004",
                                       "123456789012345.6",
                                       "1234567890123456.7",
                                       "12345678901234567.8",
                                       "0.000001",
                                       "1e-7",
                                       "1.000000000000000000001",
                                       "0.00000000000000000000000000000000000001e40",
                                       "1e000000000000000000001",
                                       "1e-000000000000000000001",
                                       "100000000000000000000000e-23",
                                       "1234567890123456789e-22"};
  // Powers of ten and their neighbours, from 1e-25 to 1e25, written as
  // digits with the exponent folded in every way.
  for (int exp = -25; exp <= 25; ++exp) {
    for (const char* mantissa : {"1", "9", "10", "99999999999999999", "9007199254740993"}) {
      literals.push_back(std::string(mantissa) + "e" + std::to_string(exp));
    }
  }
  for (uint64_t base : {uint64_t{1} << 53, uint64_t{1} << 63, uint64_t{1000000000000000},
                        uint64_t{10000000000000000}, uint64_t{1000000000000000000}}) {
    for (int delta = -3; delta <= 3; ++delta) {
      std::string digits = std::to_string(base + static_cast<uint64_t>(delta));
      literals.push_back(digits);
      literals.push_back("-" + digits);
      literals.push_back(digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                         std::to_string(digits.size() - 1));
    }
  }
  for (const std::string& literal : literals) expectSameParse(literal);
  double negativeZero = expectSameParse("-0.0");
  EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(JsonNumberTest, FormatAgreesOnShortDecimals) {
  // Decimals of 1 to 17 significant digits from 1e-10 to 1e16, and the
  // doubles next to them, whose shortest digits are long.
  std::mt19937_64 rng(2);
  for (int i = 0; i < 1000000; ++i) {
    size_t digits = 1 + rng() % 17;
    int exp = static_cast<int>(rng() % 27) - 10 - static_cast<int>(digits);
    std::string literal = randomDigits(rng, digits, true) + "e" + std::to_string(exp);
    double x = 0;
    ASSERT_TRUE(json::parseNumberGeneral(literal, &x));
    if (rng() % 2) x = -x;
    expectSameFormat(x);
    if (i % 8 == 0) {
      expectSameFormat(std::nextafter(x, 0.0));
      expectSameFormat(std::nextafter(x, x * 2));
    }
  }
}

TEST(JsonNumberTest, FormatAgreesOnLargeIntegers) {
  // From 2^53 to 10^16 the doubles are the even integers, written in full.
  std::mt19937_64 rng(4);
  constexpr uint64_t kLow = uint64_t{1} << 53;
  constexpr uint64_t kHigh = 10000000000000000;
  for (int i = 0; i < 300000; ++i) {
    double x = static_cast<double>(kLow + rng() % (kHigh - kLow));
    expectSameFormat(i % 2 ? x : -x);
  }
  for (double x : {9007199254740992.0, 9007199254740994.0, 9999999999999998.0, 1e16}) {
    expectSameFormat(x);
    expectSameFormat(std::nextafter(x, 0.0));
  }
}

TEST(JsonNumberTest, FormatAgreesOnRandomDoubles) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 300000; ++i) {
    // Any bits, then a random mantissa around the quick range's edges.
    uint64_t bits = rng();
    if (i % 2) bits = (bits & 0x800FFFFFFFFFFFFF) | (uint64_t{990 + rng() % 80} << 52);
    double x = std::bit_cast<double>(bits);
    if (std::isfinite(x)) expectSameFormat(x);
  }
}

TEST(JsonNumberTest, FormatAgreesAtTheBorders) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-8,
                                1e-7,
                                1e-6,
                                1e15,
                                1e16,
                                1e21,
                                1e22,
                                9007199254740992.0,
                                4503599627370496.0,
                                0.1,
                                0.5,
                                0.75,
                                123456789012345.6,
                                99999999999999.99,
                                999999999999999.9,
                                0.30000000000000004,
                                5e-324,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min()};
  for (int exp = -12; exp <= 22; ++exp) {
    double p = std::pow(10.0, exp);
    values.push_back(p);
    values.push_back(p * 1.5);
    values.push_back(p * 9.99999999999999);
    values.push_back(p * 0.999999999999999);
  }
  // Integers at each change in their count of digits, up to 2^53.
  for (double p = 1; p < 1e16; p *= 10) {
    for (double delta : {-2.0, -1.0, 0.0, 1.0}) values.push_back(p + delta);
  }
  values.push_back(9007199254740991.0);
  for (double x : values) {
    for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, HUGE_VAL)}) {
      if (!std::isfinite(y)) continue;
      expectSameFormat(y);
      expectSameFormat(-y);
    }
  }
}

}  // namespace
