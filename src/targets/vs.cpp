// env "vs": stamps the short version into the Version elements of the
// MSBuild project file named by `file` (project_file.h), then replaces the
// file safely. Nothing is written unless the whole new document was built.
#include <string>

#include "support/byte_buffer.h"
#include "targets/project_file.h"
#include "targets/targets.h"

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

  // Reserved pages cost nothing until written, so room for some growth
  // (empty-element tags written out in full, tabs as references) is cheap
  // and spares a copy of the document.
  support::ByteBuffer out;
  out.reserve(input.size() + input.size() / 4 + 4096);
  ProjectRewrite rewrite =
      rewriteProjectFile(input.view(), r.version.SemanticStringWOPrerelease(), &out);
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
  if (!files.replaceFileContents(path, out.view(), &err)) {
    console.writeStdout("failed writing xml: " + err.text);
    return kNotWritten;
  }
  return kStamped;
}
