// The npm package writer: sets the top-level `version` member of a
// package.json to the current version text and writes the manifest back in
// compact canonical form.
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "targets/json.h"
#include "targets/targets.h"

void SetNpmVersion() {
  const std::string& path = state::options.file;
  platform::writeStdout("changing npm version\n");
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    platform::writeStdout("can't find npm file: " + path);
    return;
  }
  std::string content;
  std::string err;
  if (!platform::readWholeFile(path, &content, &err)) {
    platform::writeStdout("failed opening file: " + err);
    return;
  }
  json::Document doc;
  if (!json::readJson(std::move(content), &doc, &err)) {
    platform::writeStdout("failed unmarshall json: " + err);
    return;
  }
  json::Value* version = doc.findMember(doc.root(), "version");
  if (version == nullptr) {
    platform::writeStdout("version field not present\n");
    return;
  }
  doc.setText(version, state::version.SemanticString());
  std::string out;
  if (!json::writeJson(doc, &out, &err)) {
    platform::writeStdout("failed marshall json: " + err);
    return;
  }
  if (!platform::replaceFileContents(path, out, &err)) {
    platform::writeStdout("failed writing json: " + err);
  }
}
