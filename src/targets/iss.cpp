// The "iss" target writer: sets the version define of an installer script.
#include <memory>
#include <string>

#include "targets/inno_script.h"
#include "targets/replacement_sink.h"
#include "targets/targets.h"

namespace targets {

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
  platform::FileBytes script;
  platform::FileError err;
  if (!files.readFileBytes(path, &script, &err)) {
    console.writeStdout("failed opening file: " + err.text);
    return kNotWritten;
  }

  // A script that cannot be opened for writing ends the run; a failure
  // after that leaves the old script whole and is reported. The new script
  // goes straight into the replacement, its unchanged lines straight from
  // the script read.
  std::unique_ptr<platform::FileWriter> file = files.replace(path, &err);
  if (file == nullptr) {
    console.logLine("failed creating file: " + err.text);
    return kFatal;
  }
  ReplacementSink sink(file.get());
  inno::writeStampedInnoScript(script.view(), name, r.version.SemanticString(), &sink);
  script = platform::FileBytes();
  if (!sink.finish(&err) || !file->commit(&err)) {
    console.writeStdout("failed writing iss file: " + err.text);
    return failedWrite(err);
  }
  return kStamped;
}

}  // namespace targets
