#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/memory.h"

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
bool writeInPlace(int fd, const std::string& path, std::string_view data, std::string* err) {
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

// Reads what `fd` (opened on `path`) holds into `*out`. `st` is its status
// when known, used to size the buffer once.
bool readAll(int fd, const struct stat* st, const std::string& path, std::string* out,
             std::string* err) {
  out->clear();
  if (st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0) {
    // One byte more than the size, so that the read which finds the end
    // needs no growth.
    out->reserve(static_cast<size_t>(st->st_size) + 1);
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
      out->resize(used);
      *err = fileError("read", path, e);
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  out->resize(used);
  return true;
}

// Files from this size on are mapped rather than read: below it the copy
// costs less than setting up the mapping.
constexpr off_t kMapFrom = off_t{1} << 20;

#if defined(MAP_POPULATE)
constexpr int kMapAllPages = MAP_POPULATE;
#else
constexpr int kMapAllPages = 0;
#endif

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
  struct stat st;
  bool ok = readAll(fd, ::fstat(fd, &st) == 0 ? &st : nullptr, path, out, err);
  ::close(fd);
  return ok;
}

FileBytes::FileBytes(std::string bytes) : owned_(std::make_unique<std::string>(std::move(bytes))) {
  data_ = owned_->data();
  size_ = owned_->size();
}

FileBytes::~FileBytes() {
  if (mapped_ != nullptr) ::munmap(mapped_, size_);
}

bool readFileBytes(const std::string& path, FileBytes* out, std::string* err) {
  *out = FileBytes();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = fileError("open", path, errno);
    return false;
  }
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISREG(st.st_mode) && st.st_size >= kMapFrom &&
      static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
    // Mapped read-only with every page set up at once: no copy, and none of
    // the page faults of touching the pages one by one.
    size_t size = static_cast<size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | kMapAllPages, fd, 0);
    if (p != MAP_FAILED) {
      ::close(fd);
      out->mapped_ = p;
      out->data_ = static_cast<const char*>(p);
      out->size_ = size;
      return true;
    }
    // Some file systems cannot map; their files are read.
  }
  std::string bytes;
  bool ok = readAll(fd, known ? &st : nullptr, path, &bytes, err);
  ::close(fd);
  if (ok) *out = FileBytes(std::move(bytes));
  return ok;
}

// A replacement writes into a temporary file in the target's directory and
// renames it over the target at commit. Where that is impossible (the target
// is not a regular file, or no temporary file can be made there) the new
// content is collected in memory and written over the target at commit, so
// that an abandoned replacement leaves the target as it was in that case too.
struct FileReplacement::State {
  std::string path;    // as the caller gave it, for error texts
  std::string target;  // what the rename replaces
  std::string temp;    // the temporary file's path, while it exists
  int fd = -1;         // the target, kept open only when written in place
  int tfd = -1;        // the temporary file
  struct stat st = {};
  std::string pending;    // the new content, when written in place
  uint64_t written = 0;   // bytes written to the temporary file
  uint64_t flushing = 0;  // bytes whose writing back to disk has been started
  uint64_t flushed = 0;   // bytes known to be written back
  bool failed = false;

  ~State() {
    if (fd >= 0) ::close(fd);
    if (tfd >= 0) {
      ::close(tfd);
      ::unlink(temp.c_str());
    }
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

bool FileReplacement::open(const std::string& path, std::string* err) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  s.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (s.fd < 0) {
    *err = fileError("open", path, errno);
    state_.reset();
    return false;
  }
  if (::fstat(s.fd, &s.st) != 0 || !S_ISREG(s.st.st_mode)) return true;  // in place
  s.target = renameTarget(path);
  s.temp = directoryOf(s.target) + "/.qbs-tmp-XXXXXX";
  s.tfd = ::mkostemp(s.temp.data(), O_CLOEXEC);
  // Without a temporary file (e.g. a read-only directory holding a writable
  // file) the content is written in place.
  if (s.tfd < 0) return true;
  ::close(s.fd);
  s.fd = -1;
  return true;
}

bool FileReplacement::write(std::string_view data, std::string* err) {
  State& s = *state_;
  if (s.failed) return false;
  if (s.tfd < 0) {
    s.pending.append(data);
    return true;
  }
  if (int e = writeAll(s.tfd, data); e != 0) {
    s.failed = true;
    *err = fileError("write", s.path, e);
    return false;
  }
  s.written += data.size();
#if defined(SYNC_FILE_RANGE_WRITE)
  // Content that comes in many pieces is written back to disk as it comes:
  // each step starts the writing of what piled up since the last one and
  // waits for the step before, so that the flush at commit has little left
  // to wait for. (Errors are left to the flush, which reports them.)
  constexpr uint64_t kWritebackStep = uint64_t{8} << 20;
  if (s.written - s.flushing >= kWritebackStep) {
    (void)::sync_file_range(s.tfd, static_cast<off_t>(s.flushing),
                            static_cast<off_t>(s.written - s.flushing), SYNC_FILE_RANGE_WRITE);
    if (s.flushing > 0) {
      (void)::sync_file_range(
          s.tfd, static_cast<off_t>(s.flushed), static_cast<off_t>(s.flushing - s.flushed),
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    s.flushed = s.flushing;
    s.flushing = s.written;
  }
#endif
  return true;
}

bool FileReplacement::commit(std::string* err) {
  State& s = *state_;
  if (s.failed) return false;
  s.failed = true;  // a replacement commits once
  if (s.tfd < 0) {
    bool ok = writeInPlace(s.fd, s.path, s.pending, err);
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && ok) {
      *err = fileError("close", s.path, errno);
      ok = false;
    }
    return ok;
  }
  int failure = 0;
  const char* failedOp = "write";
  if (::fsync(s.tfd) != 0) failure = errno;
  if (failure == 0) {
    // Keep the replaced file's permission bits and, where allowed, owner.
    (void)::fchmod(s.tfd, s.st.st_mode & 07777);
    if (s.st.st_uid != ::geteuid() || s.st.st_gid != ::getegid()) {
      (void)::fchown(s.tfd, s.st.st_uid, s.st.st_gid);
    }
  }
  int tfd = s.tfd;
  s.tfd = -1;
  if (::close(tfd) != 0 && failure == 0) {
    failure = errno;
    failedOp = "close";
  }
  if (failure == 0 && ::rename(s.temp.c_str(), s.target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(s.temp.c_str());
    *err = fileError(failedOp, s.path, failure);
    return false;
  }
  return true;
}

bool replaceFileContents(const std::string& path, std::string_view data, std::string* err) {
  FileReplacement file;
  return file.open(path, err) && file.write(data, err) && file.commit(err);
}

}  // namespace platform
