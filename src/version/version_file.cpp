/*
 * Moves a version record between memory and its YAML file through the console and file interfaces
 * passed in. Loading first creates a missing file by saving, then reads the path back in either
 * case, so both ways share one decoding step.
 */
#include "version/version_file.h"

#include <string>

#include "version/yaml_reader.h"
#include "version/yaml_writer.h"

namespace version {

namespace {

// The save failure as the user sees it: an open failure as it is (nothing was
// written), any later failure as a write error of the YAML output.
std::string marshalingMessage(const platform::FileError& err) {
  std::string message = "error marshaling version. ";
  if (err.step != platform::FileStep::kOpen) message += "yaml: write error: ";
  message += err.text;
  message += "\r\n";
  return message;
}

}  // namespace

VersionLoad loadYamlFile(const std::string& path, versionConfig* record,
                         platform::Console& console, platform::Files& files) {
  if (files.statusOf(path) == platform::PathStatus::kMissing) {
    *record = versionConfig{0, 0, 1, ""};
    // The result goes unchecked: if no file came to be, the read below fails, and the user sees
    // both messages.
    saveYamlFile(path, *record, console, files);
  }
  std::string content;
  platform::FileError fileErr;
  if (!files.readWholeFile(path, &content, &fileErr)) {
    console.writeStdout("error reading version file. " + path + "\r\n");
    return VersionLoad::kUnreadable;
  }
  std::string err;
  const bool clean = yaml::decodeVersionYaml(content, record, &err);
  if (!clean) console.writeStdout("can't unmarshal config file: " + err + "\r\n");
  // Printed after a failed decode too: "major: x" with "patch: 7" shows 0.0.7.
  console.writeStdout("actual Version: " + record->SemanticString() + "\r\n");
  return clean ? VersionLoad::kClean : VersionLoad::kUnclean;
}

bool saveYamlFile(const std::string& path, const versionConfig& record,
                  platform::Console& console, platform::Files& files) {
  platform::FileError err;
  // A failure after the rename also gives false, though the new content is then in place.
  if (!files.replaceFileContents(path, yaml::encodeVersionYaml(record), &err)) {
    console.writeStdout(marshalingMessage(err));
    return false;
  }
  return true;
}

}  // namespace version
