// The run sequence through the built tool: what each stream shows, the exit
// status and what happens to version.yaml.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using testing_util::runTool;
using testing_util::shownArgs;
using testing_util::TempDir;

// Written in the form the tool itself saves, with the empty prerelease in quotes, so a case that
// changes nothing compares equal whether the file was saved again or left alone.
const char kV123[] = "major: 1\nminor: 2\npatch: 3\nprerelease: \"\"\n";

struct RunCase {
  std::vector<std::string> args;
  int status;
  const char* out;   // standard output after "actual Version: 1.2.3\r\n"
  const char* file;  // version.yaml afterwards
};

TEST(RunSequence, IncrementsPrereleaseAndSaving) {
  static const RunCase kCases[] = {
      {{}, 0, "version for processing: 1.2.3\r\n", kV123},
      {{"-nmi"}, 0,
       "increment major: 2\r\nincrement minor: 3\r\nincrement patch: 4\r\n"
       "version for processing: 2.3.4\r\n",
       "major: 2\nminor: 3\npatch: 4\nprerelease: \"\"\n"},
      {{"-i", "-i", "--inc=true"}, 0,
       "increment patch: 4\r\nversion for processing: 1.2.4\r\n",
       "major: 1\nminor: 2\npatch: 4\nprerelease: \"\"\n"},
      {{"--inc=false", "--pre="}, 0, "version for processing: 1.2.3\r\n", kV123},
      {{"-p", "-i"}, 0,
       "prerelease changed: -i\r\nversion for processing: 1.2.3--i\r\n",
       "major: 1\nminor: 2\npatch: 3\nprerelease: -i\n"},
      {{"-p", " "}, 0, "prerelease resetted\nversion for processing: 1.2.3\r\n", kV123},
      // A kind that does not exist is a command-line error, found before
      // anything changes.
      {{"-i", "--env", "NPM"}, 2,
       "invalid argument \"NPM\" for \"-e, --env\" flag: not one of npm, vs, iss, gores, txt, "
       "ino, go\n",
       kV123},
      {{"-ip"}, 2, "flag needs an argument: 'p' in -p\n", kV123},
      {{"--help"}, 2, "flags: help requested\n", kV123},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    dir.write("version.yaml", kV123);
    auto r = runTool(dir.path(), c.args);
    const std::string shown = shownArgs(c.args);
    EXPECT_EQ(r.status, c.status) << shown;
    EXPECT_EQ(r.out, std::string("actual Version: 1.2.3\r\n") + c.out) << shown;
    EXPECT_EQ(dir.read("version.yaml"), c.file) << shown;
  }
}

TEST(RunSequence, ErrorsGoToBothStreamsWithUsage) {
  TempDir dir;
  // No version.yaml is written beforehand, because this run also shows which defaults the tool
  // creates.
  auto r = runTool(dir.path(), {"-x"});
  EXPECT_EQ(r.status, 2);
  // A missing version file is created before the command line is looked at.
  EXPECT_EQ(dir.read("version.yaml"), "major: 0\nminor: 0\npatch: 1\nprerelease: \"\"\n");
  EXPECT_EQ(r.out, "actual Version: 0.0.1\r\nunknown shorthand flag: 'x' in -x\n");
  // rfind with position 0 can match only at the very start, so this checks that standard error
  // begins with the error and then the usage.
  ASSERT_EQ(r.err.rfind("unknown shorthand flag: 'x' in -x\nUsage of quillbrookstamp:\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("  -i, --inc           increment patch version.\n"), std::string::npos);
  EXPECT_NE(r.err.find("  -e, --env string    the enviroment to set the version to. \r\n"
                       "                      npm: using npm package.json file\r\n"),
            std::string::npos);
}

}  // namespace
