// The process-wide state of one run, in one place: the version record and the
// option values. Only the run sequence in main.cpp changes it (through the
// option parser and the version file); the target writers only read it.
#ifndef QBS_STATE_H_
#define QBS_STATE_H_

#include <string>

#include "version/version_config.h"

struct Options {
  bool inc = false;
  bool incminor = false;
  bool incmajor = false;
  std::string pre;
  std::string file;
  std::string env;
  std::string prop;
};

namespace state {

extern versionConfig version;  // the version record
extern Options options;        // the option values, written only by parsing
extern std::string versionFilePath;

}  // namespace state

#endif  // QBS_STATE_H_
