#include "targets/json_file.h"

#include "platform/console.h"
#include "platform/files.h"

bool loadJsonFile(const std::string& path, std::string_view missingMessage,
                  json::Document* doc) {
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    platform::writeStdout(std::string(missingMessage) + path);
    return false;
  }
  std::string content;
  std::string err;
  if (!platform::readWholeFile(path, &content, &err)) {
    platform::writeStdout("failed opening file: " + err);
    return false;
  }
  if (!json::readJson(std::move(content), doc, &err)) {
    platform::writeStdout("failed unmarshall json: " + err);
    return false;
  }
  return true;
}

bool storeJsonFile(const std::string& path, const json::Document& doc) {
  std::string out;
  std::string err;
  if (!json::writeJson(doc, &out, &err)) {
    platform::writeStdout("failed marshall json: " + err);
    return false;
  }
  if (!platform::replaceFileContents(path, out, &err)) {
    platform::writeStdout("failed writing json: " + err);
    return false;
  }
  return true;
}
