// env "vs": stamps the short version into the Version elements of the
// MSBuild project file named by `file` (project_file.h), then replaces the
// file safely. Nothing is written unless the whole new document was built.
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "support/byte_buffer.h"
#include "targets/project_file.h"
#include "targets/targets.h"

void SetVisualStudioVersion() {
  platform::writeStdout("changing visual studio assmbly version\n");
  const std::string& path = state::options.file;
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    platform::writeStdout("can't find vs file: " + path);
    return;
  }

  platform::FileBytes input;
  std::string err;
  if (!platform::readFileBytes(path, &input, &err)) {
    // A file that cannot be opened is fatal; one that opens but cannot be
    // read (a directory) is reported like any other reading error.
    if (err.rfind("open ", 0) == 0) platform::logFatal(err);
    platform::logLine("error getting token: " + err + "\n");
    return;
  }

  // Reserved pages cost nothing until written, so room for some growth
  // (empty-element tags written out in full, tabs as references) is cheap
  // and spares a copy of the document.
  support::ByteBuffer out;
  out.reserve(input.size() + input.size() / 4 + 4096);
  ProjectRewrite rewrite =
      rewriteProjectFile(input.view(), state::version.SemanticStringWOPrerelease(), &out);
  switch (rewrite.outcome) {
    case ProjectRewrite::Outcome::kDone:
      break;
    case ProjectRewrite::Outcome::kReadError:
      platform::logLine("error getting token: " + rewrite.error + "\n");
      return;
    case ProjectRewrite::Outcome::kVersionError:
      platform::writeStdout("error decoding xml: " + rewrite.error + "\r\n");
      return;
    case ProjectRewrite::Outcome::kRefused:
      platform::logFatal(rewrite.error);
  }
  input = platform::FileBytes();  // the input is no longer needed
  if (!platform::replaceFileContents(path, out.view(), &err)) {
    platform::writeStdout("failed writing xml: " + err);
  }
}
