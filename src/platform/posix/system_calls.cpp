/*
 * Wraps POSIX calls so that passing interruptions don't surface as errors. The open, write, sync
 * and truncate loops each keep their own try count and hand it with errno to one shared policy,
 * which decides whether to go round again. Opens return a descriptor and leave the reason in
 * errno, while the others return the errno itself.
 */
#include "platform/posix/system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace platform::posix {

bool retry(int errnum, int* tries) {
  // Other errors return before the count is touched; with kRetries at 100, the 101st failure in a
  // row is reported.
  if ((errnum != EINTR && errnum != EAGAIN) || ++*tries > kRetries) return false;
  if (errnum == EAGAIN) {
    const struct timespec pause = {0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

int openRetrying(const char* path, int flags, mode_t mode) {
  return openatRetrying(AT_FDCWD, path, flags, mode);
}

int openatRetrying(int dirfd, const char* name, int flags, mode_t mode) {
  int tries = 0;
  for (;;) {
    int fd = ::openat(dirfd, name, flags, mode);
    // On failure errno is still that of openat, which openLockFile tests for EACCES.
    if (fd >= 0 || !retry(errno, &tries)) return fd;
  }
}

int writeAll(int fd, std::string_view data, off_t offset) {
  const char* p = data.data();
  size_t left = data.size();
  int tries = 0;
  while (left > 0) {
    ssize_t n = offset < 0 ? ::write(fd, p, left) : ::pwrite(fd, p, left, offset);
    if (n < 0) {
      if (retry(errno, &tries)) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress: the device takes nothing more
    // Progress clears the count, so only failures in a row use it up.
    tries = 0;
    p += n;
    left -= static_cast<size_t>(n);
    // A negative offset must stay negative, or the next round would switch to pwrite.
    if (offset >= 0) offset += n;
  }
  return 0;
}

int fsyncRetrying(int fd) {
  int tries = 0;
  while (::fsync(fd) != 0) {
    if (!retry(errno, &tries)) return errno;
  }
  return 0;
}

int ftruncateRetrying(int fd, off_t length) {
  int tries = 0;
  while (::ftruncate(fd, length) != 0) {
    if (!retry(errno, &tries)) return errno;
  }
  return 0;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the cut below would give an empty string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileError fileError(FileStep step, std::string_view path, int errnum) {
  return FileError::of(step, path, ::strerror(errnum));
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string privateDirectoryPath() {
  return "/var/tmp/quillbrookstamp-" + std::to_string(::geteuid());
}

UniqueFd openPrivateDirectory(bool create) {
  const std::string path = privateDirectoryPath();
  // An existing entry is accepted here and judged by the checks below.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd dir(openRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  // Checks the opened descriptor, not the path, so the directory examined is the one returned;
  // mode 0750 fails the mask.
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    return UniqueFd();
  }
  return dir;
}

}  // namespace platform::posix
