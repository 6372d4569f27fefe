// In-memory stand-ins for the console and the file system, so that the
// target writers and the version file are tested without starting the tool.
// Failures are injected per path and step, with the system's description,
// and come back in the texts the real file system gives.
#ifndef QBS_TESTS_FAKE_IO_H_
#define QBS_TESTS_FAKE_IO_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io.h"

namespace testing_util {

// Keeps both streams; logger lines go to standard error with the time
// stamp written as "<TS> ", as the end-to-end runner shows them.
class FakeConsole final : public platform::Console {
 public:
  void writeStdout(std::string_view text) override { out.append(text); }
  void writeStderr(std::string_view text) override { err.append(text); }
  void logLine(std::string_view message) override {
    err += "<TS> ";
    err.append(message);
    if (message.empty() || message.back() != '\n') err += '\n';
  }

  std::string out;
  std::string err;
};

class FakeFiles final : public platform::Files {
 public:
  std::map<std::string, std::string> files;  // regular files: path -> content
  std::set<std::string> directories;         // exist, but read as "Is a directory"
  std::vector<std::string> cleaned;          // paths given to removeLeftovers

  // Makes reading `path` fail at `step` (kOpen or kRead).
  void failRead(const std::string& path, platform::FileStep step, std::string description) {
    readFaults_[path] = {step, std::move(description)};
  }
  // Makes replacing `path` fail at `step` (kOpen when it starts, kWrite on
  // the first write, any later step at commit).
  void failWrite(const std::string& path, platform::FileStep step, std::string description) {
    writeFaults_[path] = {step, std::move(description)};
  }

  platform::PathStatus statusOf(const std::string& path) override {
    return files.count(path) != 0 || directories.count(path) != 0
               ? platform::PathStatus::kExists
               : platform::PathStatus::kMissing;
  }

  bool readWholeFile(const std::string& path, std::string* out,
                     platform::FileError* err) override {
    if (!readable(path, err)) return false;
    *out = files[path];
    return true;
  }

  bool readFileBytes(const std::string& path, platform::FileBytes* out,
                     platform::FileError* err) override {
    if (!readable(path, err)) return false;
    *out = platform::FileBytes(files[path]);
    return true;
  }

  std::unique_ptr<platform::FileWriter> replace(const std::string& path,
                                                platform::FileError* err) override {
    Fault fault = writeFault(path);
    if (fault.step == platform::FileStep::kOpen && !fault.description.empty()) {
      *err = platform::FileError::of(fault.step, path, fault.description);
      return nullptr;
    }
    if (directories.count(path) != 0) {
      *err = platform::FileError::of(platform::FileStep::kOpen, path, "Is a directory");
      return nullptr;
    }
    return std::make_unique<Writer>(this, path, fault);
  }

  void removeLeftovers(const std::string& path) override { cleaned.push_back(path); }

 private:
  struct Fault {
    platform::FileStep step = platform::FileStep::kOpen;
    std::string description;  // empty: no fault
  };

  class Writer final : public platform::FileWriter {
   public:
    Writer(FakeFiles* owner, std::string path, Fault fault)
        : owner_(owner), path_(std::move(path)), fault_(std::move(fault)) {}
    bool write(std::string_view data, platform::FileError* err) override {
      if (fault_.step == platform::FileStep::kWrite && !fault_.description.empty()) {
        *err = platform::FileError::of(fault_.step, path_, fault_.description);
        return false;
      }
      content_.append(data);
      return true;
    }
    bool commit(platform::FileError* err) override {
      if (!fault_.description.empty()) {
        *err = platform::FileError::of(fault_.step, path_, fault_.description);
        return false;
      }
      owner_->files[path_] = std::move(content_);
      return true;
    }

   private:
    FakeFiles* owner_;
    std::string path_;
    Fault fault_;
    std::string content_;
  };

  bool readable(const std::string& path, platform::FileError* err) {
    auto fault = readFaults_.find(path);
    if (fault != readFaults_.end()) {
      *err = platform::FileError::of(fault->second.step, path, fault->second.description);
      return false;
    }
    if (directories.count(path) != 0) {
      *err = platform::FileError::of(platform::FileStep::kRead, path, "Is a directory");
      return false;
    }
    if (files.count(path) == 0) {
      *err = platform::FileError::of(platform::FileStep::kOpen, path, "No such file or directory");
      return false;
    }
    return true;
  }

  Fault writeFault(const std::string& path) const {
    auto fault = writeFaults_.find(path);
    return fault == writeFaults_.end() ? Fault{} : fault->second;
  }

  std::map<std::string, Fault> readFaults_;
  std::map<std::string, Fault> writeFaults_;
};

}  // namespace testing_util

#endif  // QBS_TESTS_FAKE_IO_H_
