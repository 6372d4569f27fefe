#include "platform/files.h"

#include "platform/memory.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

std::string fileError(const char* op, const std::string& path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += ::strerror(errnum);
  return text;
}

// Writes all of `data` to `fd`; returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// The path that a rename must replace: `path` itself, or for a symbolic link
// the file it finally points to, so that the link stays a link.
std::string renameTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  ::free(resolved);
  return target;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes `data` over the open descriptor after truncating it.
bool writeInPlace(int fd, const std::string& path, std::string_view data,
                  std::string* err) {
  if (::ftruncate(fd, 0) != 0 && errno != EINVAL) {
    // Devices and FIFOs cannot be truncated; that is expected and harmless.
    *err = fileError("write", path, errno);
    return false;
  }
  if (int e = writeAll(fd, data); e != 0) {
    *err = fileError("write", path, e);
    return false;
  }
  return true;
}

}  // namespace

PathStatus statusOf(const std::string& path) {
  if (path.empty()) return PathStatus::kMissing;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return PathStatus::kExists;
  return errno == ENOENT ? PathStatus::kMissing : PathStatus::kUnknown;
}

bool readWholeFile(const std::string& path, std::string* out, std::string* err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = fileError("open", path, errno);
    return false;
  }
  out->clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // One byte more than the size, so that the read which finds the end
    // needs no growth.
    out->reserve(static_cast<size_t>(st.st_size) + 1);
    // Filling a large buffer one small page at a time costs a page fault per
    // page; large pages cut that to a fraction.
    platform::preferLargePages(out->data(), out->capacity());
  }
  // Read straight into the string's spare capacity; grow geometrically for
  // files whose size the status did not tell (pipes, growing files).
  size_t used = 0;
  for (;;) {
    if (out->capacity() == used) out->reserve(used * 2 + 65536);
    out->resize(out->capacity());
    ssize_t n = ::read(fd, out->data() + used, out->size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      out->resize(used);
      *err = fileError("read", path, e);
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out->resize(used);
  ::close(fd);
  return true;
}

bool replaceFileContents(const std::string& path, std::string_view data,
                         std::string* err) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *err = fileError("open", path, errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool ok = writeInPlace(fd, path, data, err);
    if (::close(fd) != 0 && ok) {
      *err = fileError("close", path, errno);
      ok = false;
    }
    return ok;
  }

  std::string target = renameTarget(path);
  std::string temp = directoryOf(target) + "/.qbs-tmp-XXXXXX";
  int tfd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (tfd < 0) {
    // No temporary file possible here (e.g. a read-only directory holding a
    // writable file): fall back to writing in place.
    bool ok = writeInPlace(fd, path, data, err);
    if (::close(fd) != 0 && ok) {
      *err = fileError("close", path, errno);
      ok = false;
    }
    return ok;
  }
  ::close(fd);

  int failure = writeAll(tfd, data);
  const char* failedOp = "write";
  if (failure == 0 && ::fsync(tfd) != 0) failure = errno;
  if (failure == 0) {
    // Keep the replaced file's permission bits and, where allowed, owner.
    (void)::fchmod(tfd, st.st_mode & 07777);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      (void)::fchown(tfd, st.st_uid, st.st_gid);
    }
  }
  if (::close(tfd) != 0 && failure == 0) {
    failure = errno;
    failedOp = "close";
  }
  if (failure == 0 && ::rename(temp.c_str(), target.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::unlink(temp.c_str());
    *err = fileError(failedOp, path, failure);
    return false;
  }
  return true;
}

}  // namespace platform
