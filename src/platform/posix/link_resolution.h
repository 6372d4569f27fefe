// Link resolution: the name of the file a path finally names, as a
// directory descriptor and a name in it, so that a chain of symbolic links
// is followed however long the whole resolved path would be. Each link is
// read relative to the directory that holds it; at most kMaxLinks are
// followed.
#ifndef QBS_PLATFORM_POSIX_LINK_RESOLUTION_H_
#define QBS_PLATFORM_POSIX_LINK_RESOLUTION_H_

#include <sys/stat.h>

#include <string>

#include "platform/posix/system_calls.h"

namespace platform::posix {

inline constexpr int kMaxLinks = 40;

struct ResolvedName {
  enum class Kind {
    kFound,    // `name` in `dir` is the file itself (not a link); `st` is its status
    kMissing,  // the chain ends at `name` in `dir`, which does not exist
    kUnnamed,  // no name: a loop, too many links, a link into /proc to a
               // deleted file, a directory that cannot be opened ...
  };
  Kind kind = Kind::kUnnamed;
  UniqueFd dir;  // O_PATH descriptor of the directory that holds `name`
  std::string name;
  struct stat st = {};
};

ResolvedName resolveName(const std::string& path);

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_LINK_RESOLUTION_H_
