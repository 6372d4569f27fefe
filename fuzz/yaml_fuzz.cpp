// Fuzz target for the version file. Any content must decode without a crash,
// hang or leak, and whatever record comes out must survive the writer: its
// bytes read back as the same record and write again as the same bytes. The
// input itself, taken as a prerelease tag (any bytes, not only UTF-8), must
// survive the writer as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "version/yaml_reader.h"
#include "version/yaml_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool sameRecord(const version::versionConfig& a, const version::versionConfig& b) {
  return a.Major == b.Major && a.Minor == b.Minor && a.Patch == b.Patch &&
         a.Prerelease == b.Prerelease;
}

void checkRoundTrip(const version::versionConfig& record) {
  std::string file = yaml::encodeVersionYaml(record);
  version::versionConfig back{-1, -1, -1, "not read"};
  std::string err;
  check(yaml::decodeVersionYaml(file, &back, &err));
  check(sameRecord(back, record));
  check(yaml::encodeVersionYaml(back) == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);

  version::versionConfig record{1, 2, 3, "start"};
  std::string err;
  if (!yaml::decodeVersionYaml(content, &record, &err)) check(!err.empty());
  checkRoundTrip(record);

  checkRoundTrip({-4, 0, INT64_MAX, std::string(content)});
  return 0;
}
