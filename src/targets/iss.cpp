// The "iss" target writer: sets the version define of an installer script.
#include <string>

#include "targets/inno_script.h"
#include "targets/targets.h"

TargetOutcome SetInnoSetupVersion(const TargetRequest& r, platform::Console& console,
                                  platform::Files& files) {
  const std::string& path = r.file;
  const std::string& name = r.prop;
  console.writeStdout("changing inno setup version\n");
  if (name.empty()) {
    console.writeStdout("property not set.\n");
    return kNotWritten;
  }
  if (files.statusOf(path) == platform::PathStatus::kMissing) {
    console.writeStdout("can't find inno setup file: " + path);
    return kNotWritten;
  }
  // The whole script is read before anything is written: a script that
  // could only be read in part is never written back.
  std::string script;
  platform::FileError err;
  if (!files.readWholeFile(path, &script, &err)) {
    console.writeStdout("failed opening file: " + err.text);
    return kNotWritten;
  }
  const std::string stamped = inno::stampInnoScript(script, name, r.version.SemanticString());
  std::string().swap(script);

  if (!files.replaceFileContents(path, stamped, &err)) {
    // A script that cannot be opened for writing ends the run; a failure
    // after that leaves the old script whole and is reported.
    if (err.step == platform::FileStep::kOpen) {
      console.logLine("failed creating file: " + err.text);
      return kFatal;
    }
    console.writeStdout("failed writing iss file: " + err.text);
    return kNotWritten;
  }
  return kStamped;
}
