/*
 * Forwards the Console and Files interfaces to the platform's free functions through two stateless
 * objects shared by the whole process, and builds the one-call file replacement out of replace(),
 * write() and commit().
 */
#include "platform/io.h"

#include "platform/console.h"

namespace platform {
namespace {

class SystemConsole final : public Console {
 public:
  // Without the platform:: qualifier the name would find this override and call itself without
  // end.
  void writeStdout(std::string_view text) override { platform::writeStdout(text); }
  void writeStderr(std::string_view text) override { platform::writeStderr(text); }
  void logLine(std::string_view message) override { platform::logLine(message); }
};

class SystemFiles final : public Files {
 public:
  PathStatus statusOf(const std::string& path) override { return platform::statusOf(path); }
  bool readWholeFile(const std::string& path, std::string* out, FileError* err) override {
    return platform::readWholeFile(path, out, err);
  }
  bool readFileBytes(const std::string& path, FileBytes* out, FileError* err) override {
    return platform::readFileBytes(path, out, err);
  }
  std::unique_ptr<FileWriter> replace(const std::string& path, FileError* err) override {
    auto writer = std::make_unique<FileReplacement>();
    if (!writer->open(path, err)) return nullptr;
    return writer;
  }
  void removeLeftovers(const std::string& path) override {
    // True only when old bytes were put back; stray temporary files are deleted without a log
    // line.
    if (platform::removeLeftovers(path)) {
      systemConsole().logLine("restored " + path + " from an interrupted write");
    }
  }
};

}  // namespace

bool Files::replaceFileContents(const std::string& path, std::string_view data, FileError* err) {
  std::unique_ptr<FileWriter> writer = replace(path, err);
  // A failed step skips the rest, and destroying the uncommitted writer abandons the replacement.
  return writer != nullptr && writer->write(data, err) && writer->commit(err);
}

Console& systemConsole() {
  // Built on the first call, so use during static initialization works too.
  static SystemConsole console;
  return console;
}

Files& systemFiles() {
  static SystemFiles files;
  return files;
}

}  // namespace platform
