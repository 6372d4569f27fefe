// Decoding the content of the version file into a version record.
#ifndef QBS_VERSION_YAML_READER_H_
#define QBS_VERSION_YAML_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "version/version_config.h"

namespace yaml {

// Reported repeated-key pairs stop at this many; a file of thousands of equal
// keys would otherwise make a message that grows with the square of them.
constexpr size_t kMaxRepeatedKeyEntries = 10000;

// Decodes `content` into `*record` in place. Only the first YAML document is
// read; it must be a mapping (or null, or no document at all: nothing to do).
// The keys major, minor, patch and prerelease (exactly these) set the fields;
// every other key is ignored, and a null value leaves its field as it is.
// major, minor and patch take an unquoted integer, or a floating-point number
// truncated toward zero, that fits a signed 64-bit integer; prerelease takes
// any scalar's text.
//
// Returns true when there was nothing to complain about. Otherwise returns
// false and sets *err to the text that follows "can't unmarshal config
// file: ":
//  - a syntax error ("yaml: line 3: mapping values are not allowed in this
//    context"), repeated keys, or a top level that is not a mapping: the
//    record is left untouched;
//  - type errors ("yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str
//    `abc` into int", one entry per problem, in the order of the entries):
//    every other entry has been applied.
bool decodeVersionYaml(std::string_view content, version::versionConfig* record, std::string* err);

}  // namespace yaml

#endif  // QBS_VERSION_YAML_READER_H_
