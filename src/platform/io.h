// src/platform/ is the only part of the program that touches the system:
// files (files.h), the console and logger (console.h), memory hints
// (memory.h), the command line (process.h) and the run lock (run_lock.h),
// with one implementation per system in posix/ and windows/. It uses no
// other folder, apart from the UTF-8 codec text/utf8.h (which includes
// nothing of the tool) in its Windows layer.
//
// The console and the file system as the run's parts see them: two small
// interfaces, so that the target writers and the version file take them as
// inputs. systemConsole() and systemFiles() are the real ones; tests hand
// in fakes that keep everything in memory.
#ifndef QBS_PLATFORM_IO_H_
#define QBS_PLATFORM_IO_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // The bytes as they are; no line end is added.
  virtual void writeStdout(std::string_view text) = 0;
  virtual void writeStderr(std::string_view text) = 0;
  // A logger line on standard error: the local date and time, a blank,
  // `message`, and LF unless `message` already ends with LF.
  virtual void logLine(std::string_view message) = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  virtual PathStatus statusOf(const std::string& path) = 0;
  virtual bool readWholeFile(const std::string& path, std::string* out, FileError* err) = 0;
  virtual bool readFileBytes(const std::string& path, FileBytes* out, FileError* err) = 0;
  // Starts replacing the content of `path`; nullptr with `*err` (step open)
  // when the file cannot be written.
  virtual std::unique_ptr<FileWriter> replace(const std::string& path, FileError* err) = 0;
  virtual void removeLeftovers(const std::string& path) = 0;

  // The whole content of `path` replaced by `data` through replace().
  bool replaceFileContents(const std::string& path, std::string_view data, FileError* err);
};

// The process's own console and file system (console.h, files.h).
Console& systemConsole();
Files& systemFiles();

}  // namespace platform

#endif  // QBS_PLATFORM_IO_H_
