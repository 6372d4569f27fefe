// The file steps of the JSON writers: a large document loaded from a file
// and stored back gives the file the bytes the engine writes in memory.
#include "targets/json_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/json.h"
#include "json/json_round_trip_testing.h"
#include "json_large_documents.h"
#include "tool_runner.h"

namespace targets {

namespace {

TEST(JsonFile, StoredFileHasTheEnginesBytes) {
  testing_util::DocumentMaker maker(11);
  std::string in = maker.make({8192, 4096}, 1, 0);
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err)) << err;
  std::string want;
  ASSERT_TRUE(json::writeJson(doc, &want, &err)) << err;
  testing_util::TempDir dir;
  dir.write("package.json", in);
  json::Document loaded;
  ASSERT_TRUE(loadJsonFile(platform::systemConsole(), platform::systemFiles(),
                           dir.file("package.json"), "missing: ", &loaded));
  ASSERT_EQ(kStamped, storeJsonFile(platform::systemConsole(), platform::systemFiles(),
                                    dir.file("package.json"), loaded));
  std::string got = dir.read("package.json");
  EXPECT_TRUE(got == want) << testing_util::firstDifference(got, want);
}

}  // namespace

}  // namespace targets
