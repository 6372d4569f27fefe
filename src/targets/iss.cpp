// The "iss" target writer: sets the version define of an installer script.
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "targets/inno_script.h"
#include "targets/targets.h"

void SetInnoSetupVersion() {
  const std::string& path = state::options.file;
  const std::string& name = state::options.prop;
  platform::writeStdout("changing inno setup version\n");
  if (name.empty()) {
    platform::writeStdout("property not set.\n");
    return;
  }
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    platform::writeStdout("can't find inno setup file: " + path);
    return;
  }
  // The whole script is read before anything is written: a script that
  // could only be read in part is never written back.
  std::string script;
  std::string err;
  if (!platform::readWholeFile(path, &script, &err)) {
    platform::writeStdout("failed opening file: " + err);
    return;
  }
  const std::string stamped = inno::stampInnoScript(script, name, state::version.SemanticString());
  std::string().swap(script);

  if (!platform::replaceFileContents(path, stamped, &err)) {
    // A script that cannot be opened for writing ends the run; a failure
    // after that leaves the old script whole and is reported.
    if (err.rfind("open ", 0) == 0) platform::logFatal("failed creating file: " + err);
    platform::writeStdout("failed writing iss file: " + err);
  }
}
