#include "targets/template_format.h"

#include <gtest/gtest.h>

#include <string>

namespace targets {

namespace {

// The output of a template that stays within the bound.
std::string formatted(std::string_view tmpl, std::string_view arg) {
  std::string out;
  EXPECT_TRUE(formatTemplate(tmpl, arg, &out)) << tmpl;
  return out;
}

struct FormatCase {
  const char* tmpl;
  const char* want;
};

void expectFormats(const FormatCase* cases, size_t count, const char* arg) {
  for (size_t k = 0; k < count; ++k) {
    EXPECT_EQ(formatted(cases[k].tmpl, arg), cases[k].want)
        << "template: " << testing::PrintToString(cases[k].tmpl);
  }
}

// Cutting comes before padding: "%8.3s" first gives "1.2", then five blanks fill width 8. A lone
// "%" also gets the EXTRA text because the argument stayed unused, while "%[1" does not, since
// writing an index turns that check off.
TEST(FormatTemplate, VerbsWidthsAndPrecisions) {
  static const FormatCase kCases[] = {
      {"%s", "1.2.3"},
      {"%v", "1.2.3"},
      {"%q", "\"1.2.3\""},
      {"%#v", "\"1.2.3\""},
      {"%+v", "1.2.3"},
      {"%x", "312e322e33"},
      {"%X", "312E322E33"},
      {"% x", "31 2e 32 2e 33"},
      {"%#x", "0x312e322e33"},
      {"%# X", "0X31 0X2E 0X32 0X2E 0X33"},
      {"%10s", "     1.2.3"},
      {"%-10s", "1.2.3     "},
      {"%010s", "000001.2.3"},
      {"%-010s", "1.2.3     "},  // "-" wins over "0"
      {"%0-10s", "1.2.3     "},
      {"%3s", "1.2.3"},  // a width never cuts
      {"%.3s", "1.2"},
      {"%.0s", ""},
      {"%.s", ""},  // "." alone is precision 0
      {"%.10s", "1.2.3"},
      {"%8.3s", "     1.2"},
      {"%-8.3s|", "1.2     |"},
      {"%.3q", "\"1.2\""},  // cut before quoting
      {"%.3x", "312e32"},   // cut before hex
      {"%12q", "     \"1.2.3\""},
      {"%12x", "  312e322e33"},
      {"%+ #s", "1.2.3"},  // other flags change nothing for s
      {"Version %s", "Version 1.2.3"},
      {"100%% %s", "100% 1.2.3"},
      {"%5%%s", "%1.2.3"},  // %% ignores its width
      {"a%sb%sc", "a1.2.3b%!s(MISSING)c"},
      {"%s / %s", "1.2.3 / %!s(MISSING)"},
      {"%s%q%x", "1.2.3%!q(MISSING)%!x(MISSING)"},
      {"v%d", "v%!d(string=1.2.3)"},
      {"%f", "%!f(string=1.2.3)"},
      {"%t", "%!t(string=1.2.3)"},
      {"%8d", "%!d(string=   1.2.3)"},  // the wrong-verb text keeps the width
      {"%.1d", "%!d(string=1)"},
      {"%\xc3\xa9", "%!\xc3\xa9(string=1.2.3)"},  // the verb is one character
      {"%s %", "1.2.3 %!(NOVERB)"},
      {"%s %-5", "1.2.3 %!(NOVERB)"},
      {"%s %.", "1.2.3 %!(NOVERB)"},
      {"%", "%!(NOVERB)%!(EXTRA string=1.2.3)"},
      {"Version:", "Version:%!(EXTRA string=1.2.3)"},
      {"", "%!(EXTRA string=1.2.3)"},
      {"100%%", "100%%!(EXTRA string=1.2.3)"},
      {"%[1]s", "1.2.3"},
      {"%s %[1]q", "1.2.3 \"1.2.3\""},
      {"%[2]s", "%!s(BADINDEX)"},  // an index: no EXTRA check
      {"%[0]s", "%!s(BADINDEX)"},
      {"%[x]s", "%!x(BADINDEX)]s"},  // a malformed index skips its "["
      {"%[1", "%!(NOVERB)"},
      {"%*s", "%!(BADWIDTH)%!s(MISSING)"},  // "*" uses up the text argument
      {"%.*s", "%!(BADPREC)%!s(MISSING)"},
  };
  expectFormats(kCases, std::size(kCases), "1.2.3");
}

TEST(FormatTemplate, BoundsWidthsAndPrecisions) {
  static const FormatCase kCases[] = {
      {"%1000001s", "%!(BADWIDTH)1.2.3"},
      {"%99999999999999999999999s", "%!(BADWIDTH)1.2.3"},
      {"%.1000001s", "%!(BADPREC)1.2.3"},
      {"%99999999999999999999999.2s", "%!(BADWIDTH)1."},
  };
  expectFormats(kCases, std::size(kCases), "1.2.3");
  EXPECT_EQ(formatted("%1000000s", "1.2.3").size(), 1000000u);
  EXPECT_EQ(formatted("%-1000000s|", "x").size(), 1000001u);
}

// The argument has six bytes but three characters, so width 5 adds two blanks; counting bytes
// would add none.
TEST(FormatTemplate, CountsCharactersNotBytes) {
  // é is two bytes, 日 three; \xff is an invalid byte and counts as one.
  static const FormatCase kCases[] = {
      {"%5s|", "  \xc3\xa9\xe6\x97\xa5\xff|"},
      {"%.2s|", "\xc3\xa9\xe6\x97\xa5|"},
      {"%.1x", "c3a9"},
      {"%q", "\"\xc3\xa9\xe6\x97\xa5\\xff\""},
  };
  expectFormats(kCases, std::size(kCases), "\xc3\xa9\xe6\x97\xa5\xff");
}

TEST(FormatTemplate, OtherArguments) {
  EXPECT_EQ(formatted("[%s]", ""), "[]");
  EXPECT_EQ(formatted("[%5x]", ""), "[     ]");
  EXPECT_EQ(formatted("%q", "a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(formatted("x", "%s"), "x%!(EXTRA string=%s)");  // never re-read
}

TEST(TemplateFormat, OutputIsBounded) {
  std::string tmpl;
  for (int k = 0; k < 300; ++k) tmpl += "%[1]1000000s";
  std::string out;
  EXPECT_FALSE(formatTemplate(tmpl, "1.2.3", &out));
  EXPECT_LT(out.size(), kMaxTemplateOutput + size_t{2} * 1000000);
  tmpl.resize(64 * std::string_view("%[1]1000000s").size());
  EXPECT_TRUE(formatTemplate(tmpl, "1.2.3", &out));
  EXPECT_EQ(out.size(), 64000000u);
}

}  // namespace

}  // namespace targets
