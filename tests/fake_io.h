// In-memory stand-ins for the console and the file system, so that the
// target writers and the version file are tested without starting the tool.
// Failures are injected per path and step, with the system's description,
// and come back in the texts the real file system gives. A replacement that
// fails leaves in `files` what the real one leaves on disk: the old content
// (none, for a file that was missing) when it fails before its rename, the
// new content when it fails after it.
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
  // Makes replacing `path` fail at `step`: kOpen when it starts, kWrite on
  // the first write (later writes and the commit are then refused without
  // an error of their own, as the real ones are), any other step at commit
  // before the rename (the temporary file's owner, mode or flush, or the
  // rename itself). The file keeps its old content.
  void failWrite(const std::string& path, platform::FileStep step, std::string description) {
    writeFaults_[path] = {step, std::move(description), false};
  }
  // Makes the commit of a replacement of `path` fail at `step` after its
  // rename (the directory's flush, kFsync, or the close, kClose): the new
  // content is in place, and the failure is reported.
  void failAfterRename(const std::string& path, platform::FileStep step,
                       std::string description) {
    writeFaults_[path] = {step, std::move(description), true};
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
    std::string description;   // empty: no fault
    bool afterRename = false;  // a commit fault once the new content is in place
  };

  // Collects the new content as the temporary file would and puts it in
  // place at commit, failing where the fault says.
  class Writer final : public platform::FileWriter {
   public:
    Writer(FakeFiles* owner, std::string path, Fault fault)
        : owner_(owner), path_(std::move(path)), fault_(std::move(fault)) {}
    bool write(std::string_view data, platform::FileError* err) override {
      if (failed_) return false;
      if (fault_.step == platform::FileStep::kWrite && !fault_.description.empty()) {
        failed_ = true;
        *err = platform::FileError::of(fault_.step, path_, fault_.description);
        return false;
      }
      content_.append(data);
      return true;
    }
    bool commit(platform::FileError* err) override {
      if (failed_) return false;
      failed_ = true;  // a replacement commits once
      bool fails = !fault_.description.empty() && fault_.step != platform::FileStep::kWrite;
      if (fails && !fault_.afterRename) {
        *err = platform::FileError::of(fault_.step, path_, fault_.description);
        return false;
      }
      owner_->files[path_] = std::move(content_);
      if (fails) {
        *err = platform::FileError::of(fault_.step, path_, fault_.description);
        err->replaced = true;
        return false;
      }
      return true;
    }

   private:
    FakeFiles* owner_;
    std::string path_;
    Fault fault_;
    std::string content_;
    bool failed_ = false;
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
