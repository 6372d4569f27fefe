#include "targets/json_file.h"

#include "platform/console.h"
#include "platform/files.h"
#include "support/background_writer.h"

bool loadJsonFile(const std::string& path, std::string_view missingMessage, json::Document* doc,
                  const json::LargeFileOptions& options) {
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
  if (!json::readJson(std::move(content), doc, &err, options)) {
    platform::writeStdout("failed unmarshall json: " + err);
    return false;
  }
  return true;
}

bool storeJsonFile(const std::string& path, const json::Document& doc,
                   const json::LargeFileOptions& options) {
  // The encoding goes straight into the replacement, a piece at a time, so
  // the whole output is never held in memory. For a large document a helper
  // thread writes the pieces while the next ones are encoded.
  platform::FileReplacement file;
  std::string err;
  if (!file.open(path, &err)) {
    platform::writeStdout("failed writing json: " + err);
    return false;
  }
  std::string writeErr;
  bool encoded;
  bool written;
  if (doc.inputSize() >= options.backgroundWriteFrom) {
    support::BackgroundWriter background(&file);
    encoded = json::writeJson(
        doc, [&](std::string_view piece) { return background.put(piece); }, &err, options);
    written = background.finish(&writeErr);
  } else {
    written = true;
    encoded = json::writeJson(
        doc, [&](std::string_view piece) { return written = file.write(piece, &writeErr); }, &err,
        options);
  }
  if (!encoded && !err.empty()) {
    platform::writeStdout("failed marshall json: " + err);
    return false;
  }
  if (!written || !file.commit(&err)) {
    platform::writeStdout("failed writing json: " + (written ? err : writeErr));
    return false;
  }
  return true;
}
