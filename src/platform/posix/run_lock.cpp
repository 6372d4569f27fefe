#include "platform/run_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/system_calls.h"

namespace platform {
namespace {

using posix::UniqueFd;

// The directory whose lock stands for the version file: the one holding the
// file a link points to, so that projects sharing one version file through
// links share its lock; otherwise the one holding the path. A directory is
// never replaced, unlike the version file, which every save renames over.
std::string lockDirectory(const std::string& path) {
  std::string named = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      named = resolved;
      ::free(resolved);
    }
  }
  return posix::directoryOf(named);
}

// The directory as the user would name it: the current directory by the
// name the shell keeps for it where that is the same directory.
std::string shownDirectory(const std::string& dir) {
  if (dir != ".") return dir;
  struct stat here, pwd;
  const char* logical = ::getenv("PWD");
  if (logical != nullptr && logical[0] == '/' && ::stat(".", &here) == 0 &&
      ::stat(logical, &pwd) == 0 && posix::sameFile(here, pwd)) {
    return logical;
  }
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : dir;
}

// The file to lock for `dir`: the directory itself, or where it cannot be
// opened a lock file in the user's private directory.
UniqueFd openLockFile(const std::string& dir) {
  UniqueFd fd(posix::openRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid() || errno != EACCES) return fd;
  struct stat st;
  UniqueFd priv = posix::openPrivateDirectory(true);
  if (::stat(dir.c_str(), &st) != 0 || !priv.valid()) return fd;
  const std::string name = "lock-" + std::to_string(static_cast<uint64_t>(st.st_dev)) + "-" +
                           std::to_string(static_cast<uint64_t>(st.st_ino));
  return UniqueFd(posix::openatRetrying(priv.get(), name.c_str(),
                                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

volatile sig_atomic_t waitedASecond = 0;
void wakeUp(int) { waitedASecond = 1; }

// Waits for the lock, one second at first: an alarm interrupts the wait
// (EINTR) so that the run can say it is waiting.
bool lockWaiting(int fd, const std::string& dir, Console& console) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  struct sigaction alarm = {}, before;
  alarm.sa_handler = wakeUp;  // no SA_RESTART: the wait ends with EINTR
  sigemptyset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, &before);
  ::alarm(1);
  bool said = false;
  bool ok = true;
  for (int tries = 0; ::flock(fd, LOCK_EX) != 0;) {
    if (errno != EINTR) {
      ok = false;
      break;
    }
    if (waitedASecond && !said) {
      console.logLine("waiting for another run that uses " + shownDirectory(dir));
      said = true;
    } else if (++tries > posix::kRetries) {
      ok = false;
      break;
    }
  }
  ::alarm(0);
  ::sigaction(SIGALRM, &before, nullptr);
  return ok;
}

}  // namespace

RunLock::RunLock(const std::string& versionFilePath, Console& console) : handle_(-1) {
  const std::string dir = lockDirectory(versionFilePath);
  UniqueFd fd = openLockFile(dir);
  if (!fd.valid() || !lockWaiting(fd.get(), dir, console)) return;
  handle_ = fd.release();
}

RunLock::~RunLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace platform
