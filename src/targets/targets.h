// src/targets/ holds the seven target writers (one .cpp each) and their pure
// cores: project-file stamping, installer-script stamping, numbered lines,
// template formatting and the JSON file load/store steps. The cores take
// bytes and return bytes; the writers reach files and the console only
// through the interfaces of src/platform/io.h they are handed. It uses
// src/json/, src/xml/, src/text/ and src/support/.
//
// The seven target writers. Each gets what it needs as values (the target
// file, the `prop` option and the version record), writes its messages to
// the console it is given and touches files only through the file system it
// is given; it returns what it did (TargetOutcome), which main alone turns
// into the save decision and the exit status. Only main ends the process.
#ifndef QBS_TARGETS_TARGETS_H_
#define QBS_TARGETS_TARGETS_H_

#include <string>

#include "platform/io.h"
#include "version/version_config.h"

namespace targets {

struct TargetRequest {
  const std::string& file;  // the -file option: the target file's path
  const std::string& prop;  // the -prop option, as each writer reads it
  const version::versionConfig& version;
};

// What a writer did. `written`: the target file now holds the new content
// (so the version that went into it may be saved); `complete`: everything
// asked was done, nothing was reported; `fatal`: the failure was one the
// writer logs as fatal. A writer that reports anything is not complete.
struct TargetOutcome {
  bool written;
  bool complete;
  bool fatal;

  friend bool operator==(const TargetOutcome&, const TargetOutcome&) = default;
};

// The four things a writer can have done.
inline constexpr TargetOutcome kStamped{true, true, false};
// Written, but not all of it was done: a key path not found, a replaced
// file whose directory could not be flushed.
inline constexpr TargetOutcome kStampedInPart{true, false, false};
// A failure was reported and the file keeps its old content (or was never
// made).
inline constexpr TargetOutcome kNotWritten{false, false, false};
inline constexpr TargetOutcome kFatal{false, false, true};

// What a replacement that reported `err` did: nothing, or, where the new
// content is in place all the same (FileError::replaced), a stamp in part.
inline TargetOutcome failedWrite(const platform::FileError& err) {
  return err.replaced ? kStampedInPart : kNotWritten;
}

// The shape of every writer; the declarations below use it.
using TargetWriter = TargetOutcome(const TargetRequest& r, platform::Console& console,
                                   platform::Files& files);

TargetWriter SetNpmVersion;           // env "npm":   package.json version member
TargetWriter SetVisualStudioVersion;  // env "vs":    MSBuild project Version elements
TargetWriter SetInnoSetupVersion;     // env "iss":   Inno Setup #define line
TargetWriter SetGoResVersion;         // env "gores": go-winres key paths
TargetWriter SetTxtVersion;           // env "txt":   one numbered line of a text file
TargetWriter SetInoVersion;           // env "ino":   a whole file from a template
TargetWriter SetGoVersion;            // env "go":    four-member version JSON

}  // namespace targets

#endif  // QBS_TARGETS_TARGETS_H_
