// The "ino" target writer: writes a whole file from a template given on the
// command line.
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "targets/targets.h"
#include "targets/template_format.h"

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

void SetInoVersion() {
  const std::string& prop = state::options.prop;
  platform::writeStdout("changing ino version\n");
  if (prop.empty()) {
    platform::writeStdout("no property found\n");
    return;
  }
  // Backslash-r and backslash-n typed on the command line stand for CR and
  // LF, in that order; no other escape exists.
  const std::string tmpl = replaceAll(replaceAll(prop, "\\r", "\r"), "\\n", "\n");
  platform::writeStdout(tmpl + "\n");
  const std::string content = formatTemplate(tmpl, state::version.SemanticStringWOPrerelease());
  std::string err;
  if (!platform::replaceFileContents(state::options.file, content, &err)) {
    platform::writeStdout("failed writing json: " + err);
  }
}
