#include "platform/run_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// The directory whose lock stands for the version file: the one holding the
// file a link points to, so that projects sharing one version file through
// links share its lock; otherwise the one holding the path. A directory is
// never replaced, unlike the version file, which every save renames over.
std::string lockDirectory(const std::string& path) {
  std::string named = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    named = resolved;
    ::free(resolved);
  }
  size_t slash = named.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return named.substr(0, slash);
}

}  // namespace

RunLock::RunLock(const std::string& versionFilePath) : handle_(-1) {
  int fd = ::open(lockDirectory(versionFilePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (int tries = 0; ::flock(fd, LOCK_EX) != 0;) {
    if (errno != EINTR || ++tries > 100) {
      ::close(fd);
      return;
    }
  }
  handle_ = fd;
}

RunLock::~RunLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace platform
