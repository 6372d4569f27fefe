// Loading and saving the version file against an in-memory console and file
// system: the record, the outcome, the messages, and the file afterwards.
#include "version/version_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_io.h"

namespace {

using platform::FileStep;
using testing_util::FakeConsole;
using testing_util::FakeFiles;

// The expected messages below spell this name out, so the two must change together.
constexpr const char* kPath = "version.yaml";
// The quotes around the empty tag matter: a bare empty value reads as null and would leave the
// field as it was.
const std::string kFresh = "major: 0\nminor: 0\npatch: 1\nprerelease: \"\"\n";
const std::string kSaved = "major: 1\nminor: 2\npatch: 3\nprerelease: beta\n";

TEST(VersionFile, Load) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    // Plants a failure in the fake file system; an empty function means that nothing fails.
    std::function<void(FakeFiles&)> setup;
    version::VersionLoad load;
    std::string version;  // the record afterwards, as text
    std::string out;
    const char* after;  // nullptr: no file
  };
  // The expected version shows how far the load got. A failed read leaves the default 0.0.0, while
  // a file that cannot be made leaves 0.0.1, because the record is set before the save is tried.
  const Case cases[] = {
      {"read", kSaved.c_str(), {}, version::VersionLoad::kClean, "1.2.3-beta",
       "actual Version: 1.2.3-beta\r\n", kSaved.c_str()},
      {"missing: made with 0.0.1", nullptr, {}, version::VersionLoad::kClean, "0.0.1",
       "actual Version: 0.0.1\r\n", kFresh.c_str()},
      {"unreadable: the run ends", kSaved.c_str(),
       [](FakeFiles& f) { f.failRead(kPath, FileStep::kRead, "Input/output error"); },
       version::VersionLoad::kUnreadable, "0.0.0", "error reading version file. version.yaml\r\n",
       kSaved.c_str()},
      {"missing and cannot be made", nullptr,
       [](FakeFiles& f) { f.failWrite(kPath, FileStep::kOpen, "Permission denied"); },
       version::VersionLoad::kUnreadable, "0.0.1",
       "error marshaling version. open version.yaml: Permission denied\r\n"
       "error reading version file. version.yaml\r\n",
       nullptr},
      {"content that does not decode: must not be saved over", "major: x\npatch: 7\n", {},
       version::VersionLoad::kUnclean, "0.0.7",
       "can't unmarshal config file: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!str `x` into int\r\n"
       "actual Version: 0.0.7\r\n",
       "major: x\npatch: 7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console;
    FakeFiles files;
    // The old content goes in before the failure is planted, so an unreadable file still exists
    // and can be compared afterwards.
    if (c.before != nullptr) files.files[kPath] = c.before;
    if (c.setup) c.setup(files);
    version::versionConfig record;
    EXPECT_EQ(version::loadYamlFile(kPath, &record, console, files), c.load);
    EXPECT_EQ(record.SemanticString(), c.version);
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, "");
    // Presence is settled with count() before the lookup below, since [] would add an empty entry
    // for a missing file.
    EXPECT_EQ(files.files.count(kPath) != 0, c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(files.files[kPath], c.after);
    }
  }
}

// A save that fails before its rename keeps the old content; one that fails
// after it has put the new content in place, and says so.
TEST(VersionFile, SaveFailures) {
  const version::versionConfig record{1, 2, 3, "beta"};
  struct Case {
    FileStep step;
    // Chooses which of the two fake failures is planted, and so which content must be left.
    bool afterRename;
    const char* description;
    std::string out;
    // A reference is enough, as both possible strings live at namespace scope and outlast the
    // table.
    const std::string& after;
  };
  const Case cases[] = {
      {FileStep::kOpen, false, "Permission denied",
       "error marshaling version. open version.yaml: Permission denied\r\n", kFresh},
      {FileStep::kWrite, false, "No space left on device",
       "error marshaling version. yaml: write error: write version.yaml: No space left on "
       "device\r\n",
       kFresh},
      {FileStep::kRename, false, "Input/output error",
       "error marshaling version. yaml: write error: rename version.yaml: Input/output "
       "error\r\n",
       kFresh},
      {FileStep::kFsync, true, "Input/output error",
       "error marshaling version. yaml: write error: fsync version.yaml: Input/output "
       "error\r\n",
       kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    // New fakes for each case, so that neither output nor a planted failure carries over to the
    // next.
    FakeConsole console;
    FakeFiles files;
    // The old content differs from what the record encodes to, so the last check can tell which of
    // the two survived.
    files.files[kPath] = kFresh;
    if (c.afterRename) {
      files.failAfterRename(kPath, c.step, c.description);
    } else {
      files.failWrite(kPath, c.step, c.description);
    }
    // False is expected in the fsync case as well, where the file already holds the new content.
    EXPECT_FALSE(version::saveYamlFile(kPath, record, console, files));
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(files.files[kPath], c.after);
  }
  // The same save with no failure planted: it prints nothing and replaces the content.
  FakeConsole console;
  FakeFiles files;
  files.files[kPath] = kFresh;
  EXPECT_TRUE(version::saveYamlFile(kPath, record, console, files));
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(files.files[kPath], kSaved);
}

}  // namespace
