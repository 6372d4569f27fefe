// What an unquoted YAML scalar in the version file stands for. The reader
// uses it to decide whether `major: 010` is a number, and the writer uses
// the same rules to decide which prerelease tags must be quoted so that they
// read back as text; keeping both on one resolver means they cannot drift
// apart.
#ifndef QBS_VERSION_YAML_SCALAR_H_
#define QBS_VERSION_YAML_SCALAR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace yaml {

enum class ScalarKind {
  kNull,       // "", ~, null, Null, NULL
  kBool,       // true/True/TRUE, false/False/FALSE (only these six)
  kInt,        // decimal, 0x, 0o, 0b or leading-zero octal; fits 64 bits
  kFloat,      // decimal number, .inf, .nan and their spellings
  kTimestamp,  // a valid calendar date, optionally with a time of day
  kText,       // everything else
};

struct ResolvedScalar {
  ScalarKind kind = ScalarKind::kText;
  // kInt: the value. `intIsUnsigned` is set when it only fits an unsigned
  // 64-bit integer (then `uintValue` holds it and `intValue` is unused).
  int64_t intValue = 0;
  uint64_t uintValue = 0;
  bool intIsUnsigned = false;
  double floatValue = 0;  // kFloat
};

// Resolves the text of a plain (unquoted, untagged) scalar.
ResolvedScalar resolvePlainScalar(std::string_view text);

// The tag name used in messages for a kind: "!!null", "!!bool", "!!int",
// "!!float", "!!timestamp" or "!!str".
const char* kindTag(ScalarKind kind);

// A base-60 number such as 1:30 or -190:20:30.15. Such texts read back as
// text, but other readers take them for numbers, so the writer quotes them.
bool isBase60Number(std::string_view text);

// One of the older boolean words y, yes, on, off, n, no in their three
// spellings. They read back as text but the writer quotes them as well.
bool isOldBoolWord(std::string_view text);

// True when `text`, written as a plain scalar, would read back as something
// other than the same text, or would be taken for a number or a boolean by
// other readers: the tags that the writer puts in double quotes for that
// reason alone.
bool plainTextIsAmbiguous(std::string_view text);

// Standard base64 with padding, as used by the !!binary tag.
std::string encodeBase64(std::string_view bytes);
// Decodes standard base64 with padding; line feeds and carriage returns are
// skipped. Returns false on any other character or a bad length.
bool decodeBase64(std::string_view text, std::string* out);

}  // namespace yaml

#endif  // QBS_VERSION_YAML_SCALAR_H_
