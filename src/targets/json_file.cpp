#include "targets/json_file.h"

#include "platform/console.h"
#include "platform/files.h"

bool loadJsonFile(const std::string& path, std::string_view missingMessage,
                  json::Document* doc) {
  if (platform::statusOf(path) == platform::PathStatus::kMissing) {
    platform::writeStdout(std::string(missingMessage) + path);
    return false;
  }
  platform::FileBytes content;
  std::string err;
  if (!platform::readFileBytes(path, &content, &err)) {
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
  // The encoding goes straight into the replacement, a piece at a time, so
  // the whole output is never held in memory.
  platform::FileReplacement file;
  std::string err;
  std::string writeErr;
  if (!file.open(path, &err)) {
    platform::writeStdout("failed writing json: " + err);
    return false;
  }
  auto sink = [&](std::string_view piece) { return file.write(piece, &writeErr); };
  if (!json::writeJson(doc, sink, &err)) {
    if (err.empty()) {
      platform::writeStdout("failed writing json: " + writeErr);
    } else {
      platform::writeStdout("failed marshall json: " + err);
    }
    return false;
  }
  if (!file.commit(&err)) {
    platform::writeStdout("failed writing json: " + err);
    return false;
  }
  return true;
}
