// The npm package writer: sets the top-level `version` member of a
// package.json to the current version text and writes the manifest back in
// compact canonical form.
#include <string>

#include "platform/console.h"
#include "state.h"
#include "targets/json_file.h"
#include "targets/targets.h"

void SetNpmVersion() {
  const std::string& path = state::options.file;
  platform::writeStdout("changing npm version\n");
  json::Document doc;
  if (!loadJsonFile(path, "can't find npm file: ", &doc)) return;
  json::Value* version = doc.findMember(doc.root(), "version");
  if (version == nullptr) {
    platform::writeStdout("version field not present\n");
    return;
  }
  doc.setText(version, state::version.SemanticString());
  storeJsonFile(path, doc);
}
