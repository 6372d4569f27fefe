#include "version/version_file.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "version/yaml_reader.h"
#include "version/yaml_writer.h"

namespace {

// The save failure as the user sees it: an open failure as it is (nothing was
// written), any later failure as a write error of the YAML output.
std::string marshalingMessage(const std::string& err) {
  std::string message = "error marshaling version. ";
  if (err.compare(0, 5, "open ") != 0) message += "yaml: write error: ";
  message += err;
  message += "\r\n";
  return message;
}

}  // namespace

bool loadYamlFile() {
  state::versionFilePath = "version.yaml";
  const std::string& path = state::versionFilePath;
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    state::version = versionConfig{0, 0, 1, ""};
    saveYamlFile();
  }
  std::string content;
  std::string err;
  if (!platform::readWholeFile(path, &content, &err)) {
    platform::writeStdout("error reading version file. " + path + "\r\n");
    platform::exitProcess(0);
  }
  const bool clean = decodeVersionYaml(content, &state::version, &err);
  if (!clean) platform::writeStdout("can't unmarshal config file: " + err + "\r\n");
  platform::writeStdout("actual Version: " + state::version.SemanticString() + "\r\n");
  return clean;
}

void saveYamlFile() {
  std::string err;
  if (!platform::replaceFileContents(state::versionFilePath, encodeVersionYaml(state::version),
                                     &err)) {
    platform::writeStdout(marshalingMessage(err));
  }
}
