// env "vs": stamps the short version into the Version elements of the
// MSBuild project file named by `file` (project_file.h), then replaces the
// file safely. Nothing is in place unless the whole new document was made.
#include <memory>
#include <optional>
#include <string>

#include "targets/project_file.h"
#include "targets/replacement_sink.h"
#include "targets/targets.h"

namespace targets {

TargetOutcome SetVisualStudioVersion(const TargetRequest& r, platform::Console& console,
                                     platform::Files& files) {
  console.writeStdout("changing visual studio assmbly version\n");
  const std::string& path = r.file;
  if (files.statusOf(path) == platform::PathStatus::kMissing) {
    console.writeStdout("can't find vs file: " + path);
    return kNotWritten;
  }

  platform::FileBytes input;
  platform::FileError err;
  if (!files.readFileBytes(path, &input, &err)) {
    // A file that cannot be opened is fatal; one that opens but cannot be
    // read (a directory) is reported like any other reading error.
    if (err.step == platform::FileStep::kOpen) {
      console.logLine(err.text);
      return kFatal;
    }
    console.logLine("error getting token: " + err.text + "\n");
    return kNotWritten;
  }

  // The new document goes straight into the replacement as it is made, so
  // it is never held whole in memory; nothing is in place before commit(),
  // so a rewrite that fails part way leaves the file as it was. A
  // replacement that cannot be opened, or a write that fails, does not stop
  // the rewrite: a fault of the document is reported before one of the
  // writing.
  platform::FileError writeErr;
  std::unique_ptr<platform::FileWriter> file = files.replace(path, &writeErr);
  std::optional<ReplacementSink> sink;
  if (file != nullptr) sink.emplace(file.get());
  ProjectRewrite rewrite = rewriteProjectFile(input.view(), r.version.SemanticStringWOPrerelease(),
                                              sink ? &*sink : nullptr);
  switch (rewrite.outcome) {
    case ProjectRewrite::Outcome::kDone:
      break;
    case ProjectRewrite::Outcome::kReadError:
      console.logLine("error getting token: " + rewrite.error + "\n");
      return kNotWritten;
    case ProjectRewrite::Outcome::kVersionError:
      console.writeStdout("error decoding xml: " + rewrite.error + "\r\n");
      return kNotWritten;
    case ProjectRewrite::Outcome::kRefused:
      console.logLine(rewrite.error);
      return kFatal;
  }
  input = platform::FileBytes();  // the input is no longer needed
  if (file == nullptr || !sink->finish(&writeErr) || !file->commit(&writeErr)) {
    console.writeStdout("failed writing xml: " + writeErr.text);
    return failedWrite(writeErr);
  }
  return kStamped;
}

}  // namespace targets
