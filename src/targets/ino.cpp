// The "ino" target writer: writes a whole file from a template given on the
// command line.
#include <string>
#include <string_view>

#include "targets/targets.h"
#include "targets/template_format.h"

namespace targets {

namespace {

// Every `from` in `s` replaced by `to`, left to right.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace

TargetOutcome SetInoVersion(const TargetRequest& r, platform::Console& console,
                            platform::Files& files) {
  console.writeStdout("changing ino version\n");
  if (r.prop.empty()) {
    console.writeStdout("no property found\n");
    return kNotWritten;
  }
  // Backslash-r and backslash-n typed on the command line stand for CR and
  // LF, in that order; no other escape exists.
  const std::string tmpl = replaceAll(replaceAll(r.prop, "\\r", "\r"), "\\n", "\n");
  console.writeStdout(tmpl + "\n");
  std::string content;
  if (!formatTemplate(tmpl, r.version.SemanticStringWOPrerelease(), &content)) {
    console.writeStdout(kTemplateTooLarge);
    return kNotWritten;
  }
  platform::FileError err;
  if (!files.replaceFileContents(r.file, content, &err)) {
    console.writeStdout("failed writing json: " + err.text);
    return failedWrite(err);
  }
  return kStamped;
}

}  // namespace targets
