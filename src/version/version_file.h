// src/version/ is the version record (version_config.h) and the version
// file: its YAML reader and writer (libyaml underneath) and the load and
// save steps of a run. It uses src/text/ and, for the load and save, the
// console and file interfaces of src/platform/io.h.
//
// Loading and saving the version file (the run passes "version.yaml" in the
// current directory) into and from a version record. Both report to the
// user themselves, on the console's standard output.
#ifndef QBS_VERSION_VERSION_FILE_H_
#define QBS_VERSION_VERSION_FILE_H_

#include <string>

#include "platform/io.h"
#include "version/version_config.h"

namespace version {

enum class VersionLoad {
  kClean,       // the file was read and decoded whole
  kUnclean,     // read, but its content did not decode: it must not be saved over
  kUnreadable,  // the file could not be read (or created): the run ends here
};

// Reads the file at `path` into `*record`, then prints "actual Version: ...".
// A missing file is first created with 0.0.1. A file that cannot be read
// prints "error reading version file. PATH" and gives kUnreadable (nothing
// more is printed). Content that does not decode prints "can't unmarshal
// config file: ..." and gives kUnclean; the run goes on with the entries
// that did decode applied (for type errors), but the file must not be saved
// over, since what it holds would be lost.
VersionLoad loadYamlFile(const std::string& path, versionConfig* record,
                         platform::Console& console, platform::Files& files);

// Writes `record` to the file at `path`, replacing its whole content safely
// (a failed save leaves the old content whole). A failure prints "error
// marshaling version. ..." and returns false.
bool saveYamlFile(const std::string& path, const versionConfig& record,
                  platform::Console& console, platform::Files& files);

}  // namespace version

#endif  // QBS_VERSION_VERSION_FILE_H_
