/*
 * Checks the parser against a table of argument lists and the usage listing against one exact
 * text. Both tests use the same four flags, bound to a plain struct whose fields show what parsing
 * wrote. Every table row gets a new struct and flag set, so no value carries over from one row to
 * the next.
 */
#include "cli/flag_set.h"

#include <gtest/gtest.h>

namespace {

// Must outlive the flag set built on it, which holds pointers to these fields.
struct Values {
  bool inc = false, incminor = false;
  std::string pre, env;
};

// Returning the set by value is fine, because its pointers lead to *v and not into the set itself.
// "env" is registered last but sorts first, so the listing test would notice missing sorting; the
// line break in its usage text exercises the indentation.
cli::FlagSet makeFlags(Values* v) {
  cli::FlagSet flags;
  flags.addSwitch("inc", "i", "increment patch version.", &v->inc);
  flags.addSwitch("incminor", "m", "increment minor version.", &v->incminor);
  flags.addText("pre", "p", "prerelease string", &v->pre);
  flags.addText("env", "e", "the target. \r\nnpm: package.json", &v->env);
  return flags;
}

using Outcome = cli::FlagSet::Outcome;

// The expected values hold for every outcome, including help and errors, where they show what was
// set before parsing stopped. The env field is not compared.
struct ParseCase {
  std::vector<std::string> args;
  Outcome outcome;
  const char* err;  // message for kError
  bool inc, incminor;
  const char* pre;
};

TEST(FlagSet, ParsesSyntaxAndReportsErrors) {
  // Near-identical rows pin down the edge cases. "-p=" stores "=" while "-p=x=y" stores "x=y".
  // "-ixy" sets i before failing on x, and its message quotes only the unread part of the group,
  // "-xy".
  static const ParseCase kCases[] = {
      {{}, Outcome::kOk, "", false, false, ""},
      {{"-im"}, Outcome::kOk, "", true, true, ""},
      {{"foo", "--inc", "bar", "", "-"}, Outcome::kOk, "", true, false, ""},
      {{"--", "--inc"}, Outcome::kOk, "", false, false, ""},
      // Arguments that are not options are passed over; after "--" nothing is an option.
      {{"a", "-i", "", "-", "--", "-m", "--x", "b"}, Outcome::kOk, "", true, false, ""},
      {{"--inc=false"}, Outcome::kOk, "", false, false, ""},
      {{"--inc", "false"}, Outcome::kOk, "", true, false, ""},
      {{"-i=false"}, Outcome::kOk, "", false, false, ""},
      {{"-pbeta"}, Outcome::kOk, "", false, false, "beta"},
      {{"-p="}, Outcome::kOk, "", false, false, "="},
      {{"-p=x=y"}, Outcome::kOk, "", false, false, "x=y"},
      {{"-p", "-i"}, Outcome::kOk, "", false, false, "-i"},
      {{"--pre", "--"}, Outcome::kOk, "", false, false, "--"},
      {{"--pre=a", "--pre=b"}, Outcome::kOk, "", false, false, "b"},
      {{"-test.v", "-i"}, Outcome::kOk, "", true, false, ""},
      {{"-itest.v"}, Outcome::kOk, "", true, false, ""},
      {{"-h"}, Outcome::kHelp, "", false, false, ""},
      {{"-ih"}, Outcome::kHelp, "", true, false, ""},
      {{"-help"}, Outcome::kHelp, "", false, false, ""},
      {{"--help=x"}, Outcome::kHelp, "", false, false, ""},
      {{"--inc=maybe"}, Outcome::kError,
       "invalid argument \"maybe\" for \"-i, --inc\" flag: ParseBool: parsing \"maybe\": invalid syntax",
       false, false, ""},
      {{"--inc="}, Outcome::kError,
       "invalid argument \"\" for \"-i, --inc\" flag: ParseBool: parsing \"\": invalid syntax",
       false, false, ""},
      {{"-i="}, Outcome::kError, "unknown shorthand flag: '=' in -=", true, false, ""},
      {{"-x"}, Outcome::kError, "unknown shorthand flag: 'x' in -x", false, false, ""},
      {{"-ixy"}, Outcome::kError, "unknown shorthand flag: 'x' in -xy", true, false, ""},
      {{"-\xc3\xa9i"}, Outcome::kError, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9i", false, false, ""},
      {{"-\xff"}, Outcome::kError, "unknown shorthand flag: '\\xff' in -\xff", false, false, ""},
      {{"--Inc"}, Outcome::kError, "unknown flag: --Inc", false, false, ""},
      {{"--foo=bar"}, Outcome::kError, "unknown flag: --foo", false, false, ""},
      {{"---inc"}, Outcome::kError, "bad flag syntax: ---inc", false, false, ""},
      {{"--=x"}, Outcome::kError, "bad flag syntax: --=x", false, false, ""},
      {{"--pre"}, Outcome::kError, "flag needs an argument: --pre", false, false, ""},
      {{"-ip"}, Outcome::kError, "flag needs an argument: 'p' in -p", true, false, ""},
  };
  for (const auto& c : kCases) {
    Values v;
    cli::FlagSet flags = makeFlags(&v);
    std::string err;
    std::string shown;
    // Brackets make empty arguments and the borders between arguments visible in a failure
    // message, as in "[a] [-i] [] ".
    for (const auto& a : c.args) shown += "[" + a + "] ";
    EXPECT_EQ(flags.parse(c.args, &err), c.outcome) << shown;
    // The message is compared only for errors, as the other outcomes have no text to expect.
    if (c.outcome == Outcome::kError) {
      EXPECT_EQ(err, c.err) << shown;
    }
    EXPECT_EQ(v.inc, c.inc) << shown;
    EXPECT_EQ(v.incminor, c.incminor) << shown;
    EXPECT_EQ(v.pre, c.pre) << shown;
  }
}

TEST(FlagSet, UsageListingIsSortedAndAligned) {
  Values v;
  cli::FlagSet flags = makeFlags(&v);
  // The whole text is compared, so order, column width and the kept "\r" all count. The column is
  // set by the 18 characters of "  -e, --env string".
  EXPECT_EQ(flags.usage("prog"),
            "Usage of prog:\n"
            "  -e, --env string   the target. \r\n"
            "                     npm: package.json\n"
            "  -i, --inc          increment patch version.\n"
            "  -m, --incminor     increment minor version.\n"
            "  -p, --pre string   prerelease string\n");
}

}  // namespace
