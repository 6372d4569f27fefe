/*
 * Checks the plain-scalar resolver, the ambiguity predicate and the base64 codec against tables of
 * literal inputs and expected results, using GoogleTest. Each test walks its own tables and shares
 * no state with the others, so they can run in any order. The kind table and the ambiguity lists
 * look at the same rules from two sides: yes and 1:30 resolve to text and still have to be
 * reported as ambiguous. A change to the resolver's rules may therefore need new rows in both.
 */
#include "version/yaml_scalar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace yaml {
namespace {

using K = ScalarKind;

// Compares only the kind; the values are left to the next test. Several rows sit on either side of
// a limit: -9223372036854775808 is still an integer and one lower is a float, while
// 0x10000000000000000 is text, because only a decimal number can fall back to a float. The rows
// that overflow a double, such as 1e400, expect text, yet 1e-400, which underflows, stays a float.
TEST(YamlScalar, KindOfPlainText) {
  static const struct {
    const char* text;
    K kind;
  } kCases[] = {
      // null and the six booleans; other spellings are text
      {"", K::kNull},
      {"~", K::kNull},
      {"null", K::kNull},
      {"Null", K::kNull},
      {"NULL", K::kNull},
      {"nULL", K::kText},
      {"true", K::kBool},
      {"True", K::kBool},
      {"TRUE", K::kBool},
      {"false", K::kBool},
      {"FALSE", K::kBool},
      {"tRUE", K::kText},
      {"t", K::kText},
      {"yes", K::kText},
      {"off", K::kText},
      {"Y", K::kText},
      // special floats
      {".nan", K::kFloat},
      {".NaN", K::kFloat},
      {".NAN", K::kFloat},
      {".Inf", K::kFloat},
      {"+.INF", K::kFloat},
      {"-.inf", K::kFloat},
      {"-.nan", K::kText},
      {".infinity", K::kText},
      // integers in every notation, underscores ignored after the first character
      {"0", K::kInt},
      {"-0", K::kInt},
      {"007", K::kInt},
      {"0x1F", K::kInt},
      {"0X1f", K::kInt},
      {"0o17", K::kInt},
      {"0O17", K::kInt},
      {"0b101", K::kInt},
      {"-0x10", K::kInt},
      {"+0b1", K::kInt},
      {"1_000", K::kInt},
      {"1__", K::kInt},
      {"0x_1F", K::kInt},
      {"-_1", K::kInt},
      {"_1", K::kText},
      {"0x", K::kText},
      {"0b2", K::kText},
      {"0o8", K::kText},
      {"1a", K::kText},
      {"+", K::kText},
      {"-", K::kText},
      // 64-bit range: signed, or unsigned without a sign
      {"9223372036854775807", K::kInt},
      {"-9223372036854775808", K::kInt},
      {"18446744073709551615", K::kInt},
      {"0xFFFFFFFFFFFFFFFF", K::kInt},
      {"-9223372036854775809", K::kFloat},
      {"18446744073709551616", K::kFloat},
      {"+18446744073709551615", K::kFloat},
      {"0x10000000000000000", K::kText},
      {"+0xFFFFFFFFFFFFFFFF", K::kText},
      // a leading zero is octal only with octal digits; otherwise a decimal float
      {"08", K::kFloat},
      {"09", K::kFloat},
      {"-019", K::kFloat},
      // decimal numbers
      {"1.0", K::kFloat},
      {"2.", K::kFloat},
      {"1e3", K::kFloat},
      {"1E+3", K::kFloat},
      {"-1.5e-3", K::kFloat},
      {"+.5", K::kFloat},
      {"1_0.5", K::kFloat},
      {".5", K::kFloat},
      {".5e3", K::kFloat},
      {"._5", K::kText},
      {".5_0", K::kText},
      {".", K::kText},
      {".e3", K::kText},
      {"1e", K::kText},
      {"1.0.0", K::kText},
      {"1e400", K::kText},
      {"-1e400", K::kText},
      {".5e400", K::kText},
      {"1e-400", K::kFloat},
      {"0x1p3", K::kText},
      // dates, with a time of day, with T and a zone
      {"2021-01-07", K::kTimestamp},
      {"2021-1-7", K::kTimestamp},
      {"2021-1-7 10:30:00", K::kTimestamp},
      {"2021-01-07 1:2:3.456789123456", K::kTimestamp},
      {"2021-01-07T10:30:00Z", K::kTimestamp},
      {"2021-01-07t10:30:00+01:00", K::kTimestamp},
      {"2021-01-07T10:30:00.5-05:30", K::kTimestamp},
      {"2020-02-29", K::kTimestamp},
      {"2021-02-29", K::kText},
      {"2021-13-01", K::kText},
      {"2021-00-01", K::kText},
      {"2021-04-31", K::kText},
      {"2021-01-07T10:30:00", K::kText},
      {"2021-01-07 10:30:00Z", K::kText},
      {"2021-01-07 24:00:00", K::kText},
      {"2021-01-07 10:60:00", K::kText},
      {"2021-01-07 10:30:00.", K::kText},
      {"2021-01-07  10:30:00", K::kText},
      {"2021-01-07T10:30:00+1:00", K::kText},
      {"2021-001-07", K::kText},
      {"21-01-07", K::kText},
      // base 60 and other colon texts read as text
      {"1:30", K::kText},
      {"<<", K::kText},
      {"=", K::kText},
      {"beta", K::kText},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
  // failing row. The streamed text identifies the row, since they all share this one statement.
  for (const auto& c : kCases) {
    EXPECT_EQ(resolvePlainScalar(c.text).kind, c.kind) << "text: " << c.text;
  }
}

// Each notation is paired with its value: 010 is octal, 1 * 8 + 0 = 8, and the sign in -0x10
// applies to the whole prefixed number, giving -16. The two 64-bit limits catch a parser that
// overflows while negating, as the magnitude of INT64_MIN is one more than INT64_MAX.
TEST(YamlScalar, IntegerAndFloatValues) {
  static const struct {
    const char* text;
    int64_t value;
  } kInts[] = {
      {"010", 8},
      {"0x10", 16},
      {"0o17", 15},
      {"0b101", 5},
      {"-0x10", -16},
      {"1_000", 1000},
      {"+7", 7},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
  };
  for (const auto& c : kInts) {
    ResolvedScalar r = resolvePlainScalar(c.text);
    // ASSERT leaves the test at once on a wrong kind, because the integer fields mean nothing for
    // any other kind. The checks after the loop are then skipped as well.
    ASSERT_EQ(r.kind, K::kInt) << c.text;
    EXPECT_FALSE(r.intIsUnsigned) << c.text;
    EXPECT_EQ(r.intValue, c.value) << c.text;
  }
  // This is 2^64 - 1, too large for int64_t, so the result has to come through uintValue with the
  // flag set.
  ResolvedScalar big = resolvePlainScalar("0xFFFFFFFFFFFFFFFF");
  EXPECT_TRUE(big.intIsUnsigned);
  EXPECT_EQ(big.uintValue, UINT64_MAX);

  // 8 is not an octal digit, so 08 is read as decimal despite its leading zero. Exact comparison
  // works for these three: 8.0 and 10.5 have exact binary forms, and -1.9 has to round to the same
  // double as the literal beside it.
  EXPECT_EQ(resolvePlainScalar("08").floatValue, 8.0);
  EXPECT_EQ(resolvePlainScalar("1_0.5").floatValue, 10.5);
  EXPECT_EQ(resolvePlainScalar("-1.9").floatValue, -1.9);
  // A NaN compares unequal even to itself, so EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(resolvePlainScalar(".NaN").floatValue));
  EXPECT_EQ(resolvePlainScalar("-.inf").floatValue, -HUGE_VAL);
}

TEST(YamlScalar, AmbiguousPlainTexts) {
  // Texts the writer must quote although some of them read back as text.
  for (const char* text : {"",
                           "~",
                           "null",
                           "true",
                           "FALSE",
                           "y",
                           "Y",
                           "yes",
                           "No",
                           "ON",
                           "off",
                           ".nan",
                           "-.Inf",
                           ".5",
                           "1",
                           "007",
                           "0x1F",
                           "1_000",
                           "-5",
                           "08",
                           "1.0",
                           "2.",
                           "1e3",
                           "1:30",
                           "190:20:30.15",
                           "-1:05",
                           "1_0:3",
                           "1:30.",
                           "2021-01-07",
                           "2021-1-7 10:30:00",
                           "2021-01-07T10:30:00Z"}) {
    EXPECT_TRUE(plainTextIsAmbiguous(text)) << text;
  }
  // Near misses that must stay unquoted, so that a predicate answering true too freely fails. In
  // 1:60 the second group exceeds 59, 1:305 has three digits in it, 1:3: ends in an empty group
  // and :30 lacks the first one. nO is not one of the three accepted spellings, and 2021-13-01 has
  // no such month.
  for (const char* text : {"beta", "1.0.0", "1a", "0b2", "tRUE", "t", "<<", "2021-13-01", "1:60",
                           "1:3:", ":30", "1:305", "yes!", "nO", "1e400", "+", "rc.1"}) {
    EXPECT_FALSE(plainTextIsAmbiguous(text)) << text;
  }
}

// Inputs of one, two and three bytes need two, one and no padding characters, which covers each
// way a final group can end. The bytes FF FE 3F split into the six-bit values 63, 63, 56 and 63,
// so //4/ pins the slash as the character for 63.
TEST(YamlScalar, Base64) {
  static const struct {
    const char* bytes;
    const char* text;
  } kCases[] = {{"", ""},        {"f", "Zg=="},         {"fo", "Zm8="},
                {"foo", "Zm9v"}, {"\xff\xfe?", "//4/"}, {"fooba", "Zm9vYmE="}};
  for (const auto& c : kCases) {
    EXPECT_EQ(encodeBase64(c.bytes), c.text);
    std::string back;
    EXPECT_TRUE(decodeBase64(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.bytes);
  }
  std::string out;
  // Line breaks are skipped both between groups and after the padding.
  EXPECT_TRUE(decodeBase64("Zm9v\nYmE=\r\n", &out));
  EXPECT_EQ(out, "fooba");
  // Covers a group cut short, with missing or too much padding, data after the padding, and
  // characters outside the alphabet. A space is refused although line breaks are skipped.
  for (const char* bad : {"Zm9", "Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v!", "Zm 9v"}) {
    EXPECT_FALSE(decodeBase64(bad, &out)) << bad;
  }
}

}  // namespace
}  // namespace yaml
