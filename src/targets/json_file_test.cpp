// The file steps of the JSON writers on the large-file paths: whichever
// paths are taken, and whether or not a helper thread writes the file, the
// file gets the bytes of the testing_util::plain path.
#include "targets/json_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/json.h"
#include "json/json_large_file.h"
#include "json_large_documents.h"
#include "tool_runner.h"

namespace targets {

namespace {

// The file steps: writing through the helper thread, or without one, gives
// the file the same bytes.
TEST(JsonFile, StoredFileHasTheSameBytesOnEveryLargeFilePath) {
  testing_util::DocumentMaker maker(11);
  std::string in = maker.make({8192, 4096}, 1, 0);
  json::Document doc;
  std::string err;
  ASSERT_TRUE(json::readJson(in, &doc, &err, testing_util::plain())) << err;
  std::string want;
  ASSERT_TRUE(json::writeJson(doc, &want, &err, testing_util::plain())) << err;
  testing_util::TempDir dir;
  for (const testing_util::Variant& v : testing_util::variants(json::LargeFileOptions::kMiddle)) {
    SCOPED_TRACE(v.name);
    dir.write("package.json", in);
    json::Document loaded;
    ASSERT_TRUE(loadJsonFile(platform::systemConsole(), platform::systemFiles(), dir.file("package.json"), "missing: ", &loaded, v.options));
    ASSERT_EQ(kStamped, storeJsonFile(platform::systemConsole(), platform::systemFiles(), dir.file("package.json"), loaded, v.options));
    std::string got = dir.read("package.json");
    EXPECT_TRUE(got == want) << testing_util::firstDifference(got, want);
  }
}

}  // namespace

}  // namespace targets
