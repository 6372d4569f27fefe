#include "targets/json_file.h"

#include <memory>

#include "targets/replacement_sink.h"

namespace targets {

bool loadJsonFile(platform::Console& console, platform::Files& files, const std::string& path,
                  std::string_view missingMessage, json::Document* doc) {
  if (files.statusOf(path) == platform::PathStatus::kMissing) {
    console.writeStdout(std::string(missingMessage) + path);
    return false;
  }
  platform::FileBytes content;
  platform::FileError fileErr;
  if (!files.readFileBytes(path, &content, &fileErr)) {
    console.writeStdout("failed opening file: " + fileErr.text);
    return false;
  }
  // The document points into the bytes and keeps them (and decodes texts
  // in them).
  auto held = std::make_shared<platform::FileBytes>(std::move(content));
  std::string err;
  if (!json::readJson(json::InputBytes{held->writableData(), held->size(), held}, doc, &err)) {
    console.writeStdout("failed unmarshall json: " + err);
    return false;
  }
  return true;
}

TargetOutcome storeJsonFile(platform::Console& console, platform::Files& files,
                            const std::string& path, const json::Document& doc) {
  // The encoding goes straight into the replacement, a piece at a time, so
  // the whole output is never held in memory.
  platform::FileError writeErr;
  std::unique_ptr<platform::FileWriter> file = files.replace(path, &writeErr);
  if (file == nullptr) {
    console.writeStdout("failed writing json: " + writeErr.text);
    return kNotWritten;
  }
  ReplacementSink sink(file.get());
  std::string err;
  bool encoded = json::writeJson(doc, sink, &err);
  bool written = sink.finish(&writeErr);
  if (!encoded && !err.empty()) {
    console.writeStdout("failed marshall json: " + err);
    return kNotWritten;
  }
  if (!written || !file->commit(&writeErr)) {
    console.writeStdout("failed writing json: " + writeErr.text);
    return failedWrite(writeErr);
  }
  return kStamped;
}

}  // namespace targets
