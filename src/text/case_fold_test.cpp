#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "case_folding_file.h"

namespace {

struct FoldCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(EqualFold, ComparesBySimpleCaseFolding) {
  static const FoldCase kCases[] = {
      {"MyAppVersion", "myappversion", true},
      {"MyAppVersion", "MYAPPVERSION", true},
      {"MyAppVersion", "MyAppVersio", false},
      {"", "", true},
      {"a", "", false},
      {"[", "{", false},                               // 0x5B vs 0x7B: not letters
      {"\xce\xa3", "\xcf\x83", true},                  // Σ σ
      {"\xcf\x82", "\xce\xa3", true},                  // ς Σ
      {"K", "\xe2\x84\xaa", true},                     // K and the Kelvin sign
      {"s", "\xc5\xbf", true},                         // s and long s
      {"\xc3\x9f", "\xe1\xba\x9e", true},              // ß ẞ
      {"\xc3\x9f", "ss", false},                       // only full folding gives ss
      {"\xc4\xb0", "i", false},                        // İ has no simple folding
      {"\xd0\x96\xd0\x9e", "\xd0\xb6\xd0\xbe", true},  // ЖО жо
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", true},  // Deseret, four bytes
      {"\xe1\x8e\xa0", "\xea\xad\xb0", true},          // Cherokee: capital and small
      {"\xe2\x93\x90", "\xe2\x92\xb6", true},          // circled a and A
      {"\xff", "\xff", true},                          // invalid bytes: same byte only
      {"\xff", "\xfe", false},
      {"\xff", "\xef\xbf\xbd", false},  // not the replacement character
      {"\xc3", "\xc3\xa9", false},      // truncated sequence
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(text::equalFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(text::equalFold(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

// The generated table against the database it came from: every code point
// folds exactly as the C and S entries say, and all others to themselves.
TEST(SimpleFold, AgreesWithTheUnicodeDatabase) {
  std::unordered_map<char32_t, char32_t> want;
  if (!testing_util::readCaseFolding(&want)) {
    // Debian's unicode-data, which scripts/setup.sh installs: CI must run
    // this check, elsewhere it is skipped.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "CaseFolding.txt not installed";
    GTEST_SKIP() << "CaseFolding.txt not installed";
  }
  ASSERT_GT(want.size(), 1000u);
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    auto it = want.find(c);
    const char32_t expected = it == want.end() ? c : it->second;
    if (text::simpleFold(c) != expected) {
      ++wrong;
      ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(c) << " folds to "
                    << static_cast<uint32_t>(text::simpleFold(c)) << ", want "
                    << static_cast<uint32_t>(expected);
    }
  }
}

}  // namespace
