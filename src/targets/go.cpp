// The version JSON writer: replaces the file named by `file` with a small
// document holding the version's four parts, e.g.
// {"Major":1,"Minor":2,"Patch":3,"Special":"beta"}.
#include <string>
#include <string_view>

#include "targets/targets.h"

namespace targets {

namespace {

// The prerelease tag as the body of a valid JSON string: the quote, the
// backslash and the control bytes are escaped, every other byte is copied,
// so ordinary tags (letters, digits, dots, hyphens) come out unchanged.
std::string escapeTag(std::string_view tag) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(tag.size());
  for (char ch : tag) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

}  // namespace

TargetOutcome SetGoVersion(const TargetRequest& r, platform::Console& console,
                           platform::Files& files) {
  console.writeStdout("changing go version\n");
  const version::versionConfig& v = r.version;
  std::string doc =
      "{\"Major\":" + std::to_string(v.Major) + ",\"Minor\":" + std::to_string(v.Minor) +
      ",\"Patch\":" + std::to_string(v.Patch) + ",\"Special\":\"" + escapeTag(v.Prerelease) + "\"}";
  platform::FileError err;
  if (!files.replaceFileContents(r.file, doc, &err)) {
    console.writeStdout("failed writing json: " + err.text);
    return failedWrite(err);
  }
  return kStamped;
}

}  // namespace targets
