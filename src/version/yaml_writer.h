// The bytes of the version file for a version record. Our own small emitter:
// the layout is fixed (four lines, keys in the order major, minor, patch,
// prerelease, numbers in plain decimal), and only the prerelease tag needs a
// choice of form so that it reads back as the same text.
#ifndef QBS_VERSION_YAML_WRITER_H_
#define QBS_VERSION_YAML_WRITER_H_

#include <string>
#include <string_view>

#include "version/version_config.h"

namespace yaml {

// How the prerelease tag is written after "prerelease: ".
enum class TagForm {
  kPlain,         // as it is
  kSingleQuoted,  // '...' with single quotes doubled
  kDoubleQuoted,  // "..." with backslash escapes
  kLiteralBlock,  // |, indicators, then the lines indented by four spaces
  kBinary,        // !!binary and base64: bytes that are not valid UTF-8
};

// The form the tag is written in; the first rule that applies decides:
//  1. a line feed: the literal block, unless the tag ends with a space, has a
//     space right before a line break, holds a non-printable character other
//     than the tab, or holds U+2028/U+2029: then double-quoted;
//  2. a text that would read back as null, a boolean, a number or a date, or
//     that other readers take for one (base 60, y/yes/on/off ...): double;
//  3. a tab, a non-printable character, U+2028 or U+2029: double-quoted;
//  4. a leading or trailing space, a leading indicator character, "---" or
//     "..." at the start, ": " or " #" inside, a trailing colon: single;
//  5. otherwise plain.
// Bytes that are not valid UTF-8 cannot be written as YAML text at all; such
// a tag is written as !!binary so that it reads back byte for byte.
TagForm chooseTagForm(std::string_view tag);

// The whole file: "major: M\nminor: N\npatch: P\nprerelease: TAG\n" with the
// tag in the form chosen above (the block form continues on further lines).
std::string encodeVersionYaml(const version::versionConfig& record);

}  // namespace yaml

#endif  // QBS_VERSION_YAML_WRITER_H_
