// The npm package writer: sets the top-level `version` member of a
// package.json to the current version text and writes the manifest back in
// compact canonical form.
#include "targets/json_file.h"
#include "targets/targets.h"

namespace targets {

TargetOutcome SetNpmVersion(const TargetRequest& r, platform::Console& console,
                            platform::Files& files) {
  console.writeStdout("changing npm version\n");
  json::Document doc;
  if (!loadJsonFile(console, files, r.file, "can't find npm file: ", &doc)) return kNotWritten;
  json::Value* version = doc.findMember(doc.root(), "version");
  if (version == nullptr) {
    console.writeStdout("version field not present\n");
    return kNotWritten;
  }
  doc.setText(version, r.version.SemanticString());
  return storeJsonFile(console, files, r.file, doc);
}

}  // namespace targets
