// The parts of file access that are the same on every system: error texts.
#include "platform/files.h"

namespace platform {

// The views refer to string literals, so they stay valid for the whole run and callers may keep
// them.
std::string_view stepWord(FileStep step) {
  switch (step) {
    case FileStep::kOpen:
      return "open";
    case FileStep::kRead:
      return "read";
    case FileStep::kWrite:
      return "write";
    case FileStep::kClose:
      return "close";
    case FileStep::kFsync:
      return "fsync";
    case FileStep::kChmod:
      return "chmod";
    case FileStep::kChown:
      return "chown";
    case FileStep::kGetXattr:
      return "getxattr";
    case FileStep::kSetXattr:
      return "setxattr";
    case FileStep::kRename:
      return "rename";
  }
  // Reached only by a value that is none of the enumerators above, since each of those returns
  // inside the switch.
  return "write";
}

// Copies both views into the text, so they need not outlive the call. `replaced` keeps its default
// of false; a caller whose new content is already in place has to set it afterwards.
FileError FileError::of(FileStep step, std::string_view path, std::string_view description) {
  FileError e;
  e.step = step;
  e.text.append(stepWord(step));
  e.text += ' ';
  e.text.append(path);
  e.text += ": ";
  e.text.append(description);
  return e;
}

}  // namespace platform
