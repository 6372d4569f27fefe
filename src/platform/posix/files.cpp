#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace platform {
namespace {

FileError fileError(FileStep step, const std::string& path, int errnum) {
  return FileError::of(step, path, ::strerror(errnum));
}

// How often a call that was interrupted (EINTR) or would block (EAGAIN) is
// tried again in a row before its error is reported. Real interruptions come
// one at a time; a call that keeps failing this way is failing for good.
constexpr int kRetries = 100;

// Whether a failure with `errnum` should be tried again; counts the tries.
bool retry(int errnum, int* tries) {
  if ((errnum != EINTR && errnum != EAGAIN) || ++*tries > kRetries) return false;
  if (errnum == EAGAIN) {
    const struct timespec pause = {0, 1000000};  // 1 ms: let the device drain
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int tries = 0;
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || !retry(errno, &tries)) return fd;
  }
}

// Writes all of `data` to `fd` from `offset` (or at the file position when
// `offset` is negative); returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view data, off_t offset = -1) {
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
    tries = 0;
    p += n;
    left -= static_cast<size_t>(n);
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

std::string baseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are named after the file they replace: a dot, the file's
// name (cut so that the whole name stays within the file name limit), the
// marker below and six random characters, e.g. ".package.json.qbs-a8Zk3Q".
constexpr std::string_view kTempMarker = ".qbs-";
constexpr size_t kTempRandom = 6;
constexpr size_t kMaxNameInTemp = 200;

std::string temporaryPrefix(const std::string& target) {
  std::string name = baseNameOf(target);
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::string prefix = directoryOf(target);
  prefix += "/.";
  prefix += name;
  prefix += kTempMarker;
  return prefix;
}

// Flushes the directory that holds `path`, so that a rename into it is on
// disk too. File systems that cannot flush a directory say so with EINVAL
// (or ENOTSUP); their renames are as durable as they get.
int flushDirectoryOf(const std::string& path) {
  int dfd = openRetrying(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  int e = fsyncRetrying(dfd);
  ::close(dfd);
  return (e == EINVAL || e == ENOTSUP) ? 0 : e;
}

// Takes an exclusive lock on the open file `fd`, waiting for it. Returns
// false where the file system has no locks (the caller goes on without).
bool lockExclusive(int fd) {
  int tries = 0;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR || ++tries > kRetries) return false;
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Files read without a known size (devices, FIFOs) stop here, so that an
// endless source such as /dev/zero cannot take all memory.
constexpr size_t kUnsizedReadLimit = size_t{256} << 20;

// A read buffer that is not filled with zeros first (the read fills it), on
// large pages where it is large.
struct FreeBytes {
  void operator()(char* p) const { std::free(p); }
};
using RawBytes = std::unique_ptr<char, FreeBytes>;

// A text read whole, grown like RawBytes; its new room is cleared, so the
// large-page hint comes before that.
bool growRaw(std::string* buffer, size_t size) {
  buffer->reserve(size);
  if (size >= kLargePageBytes) platform::preferLargePages(buffer->data(), buffer->capacity());
  buffer->resize(size);
  return true;
}
char* bytesOf(std::string* buffer) { return buffer->data(); }
char* bytesOf(RawBytes* buffer) { return buffer->get(); }

bool growRaw(RawBytes* buffer, size_t size) {
  void* p = std::realloc(buffer->get(), size == 0 ? 1 : size);
  if (p == nullptr) return false;
  buffer->release();
  buffer->reset(static_cast<char*>(p));
  return true;
}

// Reads what `fd` (opened on `path`) holds into `*out`, `*size` bytes.
// `st` is its status. A regular file is read to the size it had when opened;
// one that ends before that changed while being read, which is an error. A
// file of unknown size is read to its end, up to kUnsizedReadLimit (256 MiB).
template <typename Buffer>
bool readAll(int fd, const struct stat& st, const std::string& path, Buffer* out, size_t* size,
             FileError* err) {
  const bool sized = S_ISREG(st.st_mode);
  if (sized && static_cast<uint64_t>(st.st_size) >= SIZE_MAX / 2) {
    *err = fileError(FileStep::kRead, path, EFBIG);
    return false;
  }
  const size_t expected = sized ? static_cast<size_t>(st.st_size) : 0;
  // One byte more than the size, so that the read which finds the end needs
  // no growth.
  size_t capacity = sized ? expected + 1 : 65536;
  if (!growRaw(out, capacity)) {
    *err = fileError(FileStep::kRead, path, ENOMEM);
    return false;
  }
  // Filling a large buffer one small page at a time costs a page fault per
  // page; large pages cut that to a fraction.
  if (capacity >= kLargePageBytes) platform::preferLargePages(bytesOf(out), capacity);
  size_t used = 0;
  int tries = 0;
  for (;;) {
    if (used == capacity) {
      if (!sized && used >= kUnsizedReadLimit) {
        *err = fileError(FileStep::kRead, path, EFBIG);
        return false;
      }
      size_t grown = capacity * 2;
      if (!sized && grown > kUnsizedReadLimit) grown = kUnsizedReadLimit + 1;
      if (!growRaw(out, grown)) {
        *err = fileError(FileStep::kRead, path, ENOMEM);
        return false;
      }
      capacity = grown;
    }
    ssize_t n = ::read(fd, bytesOf(out) + used, capacity - used);
    if (n < 0) {
      if (retry(errno, &tries)) continue;
      *err = fileError(FileStep::kRead, path, errno);
      return false;
    }
    tries = 0;
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (sized && used < expected) {
    *err = FileError::of(FileStep::kRead, path, "file changed while being read");
    return false;
  }
  *size = used;
  return true;
}

template <typename Buffer>
bool readPath(const std::string& path, Buffer* out, size_t* size, FileError* err) {
  int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = fileError(FileStep::kOpen, path, errno);
    return false;
  }
  struct stat st;
  bool ok;
  if (::fstat(fd, &st) != 0) {
    *err = fileError(FileStep::kRead, path, errno);
    ok = false;
  } else {
    ok = readAll(fd, st, path, out, size, err);
  }
  ::close(fd);
  return ok;
}

}  // namespace

PathStatus statusOf(const std::string& path) {
  if (path.empty()) return PathStatus::kMissing;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return PathStatus::kExists;
  return errno == ENOENT ? PathStatus::kMissing : PathStatus::kUnknown;
}

bool readWholeFile(const std::string& path, std::string* out, FileError* err) {
  size_t size = 0;
  if (!readPath(path, out, &size, err)) return false;
  out->resize(size);
  return true;
}

FileBytes::FileBytes(std::string bytes) : owned_(std::make_unique<std::string>(std::move(bytes))) {
  data_ = owned_->data();
  size_ = owned_->size();
}

FileBytes::~FileBytes() { std::free(raw_); }

bool readFileBytes(const std::string& path, FileBytes* out, FileError* err) {
  *out = FileBytes();
  RawBytes bytes;
  size_t size = 0;
  if (!readPath(path, &bytes, &size, err)) return false;
  out->raw_ = bytes.release();
  out->data_ = out->raw_;
  out->size_ = size;
  return true;
}

// A replacement writes into a temporary file beside the target and renames
// it over the target at commit. Where the target is not a regular file (a
// device, a FIFO), or the directory takes no new files while the file itself
// is writable, the new content is collected in memory and written over the
// target at commit, so that an abandoned replacement leaves the target as it
// was in that case too.
struct FileReplacement::State {
  enum class Mode { kTemporary, kDevice, kOverwrite };
  Mode mode = Mode::kTemporary;
  std::string path;    // as the caller gave it, for error texts
  std::string target;  // what the rename replaces
  std::string temp;    // the temporary file's path, while it exists
  int fd = -1;         // the target, kept open only when written in place
  int tfd = -1;        // the temporary file
  struct stat st = {};
  bool created = false;   // the target did not exist before open()
  std::string pending;    // the new content, when written in place
  uint64_t written = 0;   // bytes written to the temporary file
  uint64_t flushing = 0;  // bytes whose writing back to disk has been started
  uint64_t flushed = 0;   // bytes known to be written back
  bool failed = false;
  bool committed = false;

  ~State() {
    if (fd >= 0) ::close(fd);
    if (tfd >= 0) {
      ::unlink(temp.c_str());
      ::close(tfd);
    }
    // A target that open() created and no commit filled goes again.
    if (created && !committed) ::unlink(path.c_str());
  }

  // Makes the temporary file for `target` and locks it, so that a run that
  // clears leftovers can tell it from one that a killed run left. A file
  // removed by such a run between its making and its locking is made again.
  // Returns 0 or the errno of the failure.
  int makeTemporary();

  // Ends the replacement with `op` failing with `errnum`: the temporary file
  // goes, the target stays as it was.
  bool fail(FileStep op, int errnum, FileError* err) {
    failed = true;
    if (tfd >= 0) {
      ::unlink(temp.c_str());
      ::close(tfd);
      tfd = -1;
    }
    *err = fileError(op, path, errnum);
    return false;
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

int FileReplacement::State::makeTemporary() {
  const std::string prefix = temporaryPrefix(target);
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    int tries = 0;
    int made;
    // mkostemp fills in the X's, so each try starts from a fresh pattern.
    while (temp = prefix + std::string(kTempRandom, 'X'),
           (made = ::mkostemp(temp.data(), O_CLOEXEC)) < 0) {
      if (!retry(errno, &tries)) return errno;
    }
    lockExclusive(made);
    struct stat opened, named;
    if (::fstat(made, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
        sameFile(opened, named)) {
      tfd = made;
      return 0;
    }
    ::close(made);
  }
  return EEXIST;
}

bool FileReplacement::open(const std::string& path, FileError* err) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  // Opened for writing without truncation, so that a file that cannot be
  // written is reported here and left as it was. A missing file is created
  // (and removed again if the replacement is abandoned).
  s.fd = openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (s.fd < 0 && errno == ENOENT) {
    s.fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    s.created = s.fd >= 0;
    // Made meanwhile by someone else, or a link to a missing file, which
    // is created where the link points.
    if (s.fd < 0 && errno == EEXIST) {
      s.fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
  }
  if (s.fd < 0) {
    *err = fileError(FileStep::kOpen, path, errno);
    state_.reset();
    return false;
  }
  if (::fstat(s.fd, &s.st) != 0) {
    int e = errno;
    state_.reset();
    *err = fileError(FileStep::kOpen, path, e);
    return false;
  }
  if (!S_ISREG(s.st.st_mode)) {
    s.mode = State::Mode::kDevice;
    return true;
  }
  s.target = renameTarget(path);
  if (int e = s.makeTemporary(); e != 0) {
    if (e == EACCES || e == EPERM || e == EROFS) {
      // The directory takes no new files but the file itself is writable:
      // it is written over at commit, with its old bytes kept to put back.
      s.mode = State::Mode::kOverwrite;
      return true;
    }
    state_.reset();
    *err = fileError(FileStep::kOpen, path, e);
    return false;
  }
  ::close(s.fd);
  s.fd = -1;
  return true;
}

bool FileReplacement::write(std::string_view data, FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  if (s.mode != State::Mode::kTemporary) {
    s.pending.append(data);
    return true;
  }
  if (int e = writeAll(s.tfd, data); e != 0) return s.fail(FileStep::kWrite, e, err);
  s.written += data.size();
#if defined(SYNC_FILE_RANGE_WRITE)
  // Content that comes in many pieces is written back to disk as it comes:
  // each step starts the writing of what piled up since the last one and
  // waits for the step before, so that the flush at commit has little left
  // to wait for. A failure here is a failure of the flush: the error would
  // not be seen again by the final one.
  constexpr uint64_t kWritebackStep = uint64_t{8} << 20;
  if (s.written - s.flushing >= kWritebackStep) {
    int tries = 0;
    while (::sync_file_range(s.tfd, static_cast<off_t>(s.flushing),
                             static_cast<off_t>(s.written - s.flushing),
                             SYNC_FILE_RANGE_WRITE) != 0) {
      if (!retry(errno, &tries)) return s.fail(FileStep::kFsync, errno, err);
    }
    if (s.flushing > 0) {
      tries = 0;
      while (::sync_file_range(s.tfd, static_cast<off_t>(s.flushed),
                               static_cast<off_t>(s.flushing - s.flushed),
                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                   SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
        if (!retry(errno, &tries)) return s.fail(FileStep::kFsync, errno, err);
      }
    }
    s.flushed = s.flushing;
    s.flushing = s.written;
  }
#endif
  return true;
}

namespace {

// Writes `data` over a device or FIFO. They cannot be truncated (EINVAL),
// which is expected and harmless.
int writeDevice(int fd, std::string_view data) {
  if (int e = ftruncateRetrying(fd, 0); e != 0 && e != EINVAL) return e;
  return writeAll(fd, data);
}

// Writes `data` over the regular file `fd` (opened on `path`) without a
// temporary file: the new bytes over the old ones, then the length cut and
// the whole flushed. On a failure the old bytes are written back, so the
// file keeps its old content wherever the disk still takes writes.
bool overwriteInPlace(int fd, const std::string& path, std::string_view data, FileError* err) {
  RawBytes old;
  size_t oldSize = 0;
  if (!readPath(path, &old, &oldSize, err)) return false;
  FileStep op = FileStep::kWrite;
  int e = writeAll(fd, data, 0);
  if (e == 0) e = ftruncateRetrying(fd, static_cast<off_t>(data.size()));
  if (e == 0) {
    op = FileStep::kFsync;
    e = fsyncRetrying(fd);
  }
  if (e == 0) return true;
  (void)writeAll(fd, std::string_view(old.get(), oldSize), 0);
  (void)ftruncateRetrying(fd, static_cast<off_t>(oldSize));
  (void)fsyncRetrying(fd);
  *err = fileError(op, path, e);
  return false;
}

}  // namespace

bool FileReplacement::commit(FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  s.failed = true;  // a replacement commits once
  if (s.mode != State::Mode::kTemporary) {
    bool ok;
    if (s.mode == State::Mode::kDevice) {
      int e = writeDevice(s.fd, s.pending);
      ok = e == 0;
      if (!ok) *err = fileError(FileStep::kWrite, s.path, e);
    } else {
      ok = overwriteInPlace(s.fd, s.path, s.pending, err);
    }
    int fd = s.fd;
    s.fd = -1;
    if (::close(fd) != 0 && ok) {
      *err = fileError(FileStep::kClose, s.path, errno);
      ok = false;
    }
    s.committed = ok;
    return ok;
  }
  // The replaced file's owner and permission bits come first (the owner
  // first: changing it may clear set-id bits), so the flush covers them. An
  // owner this process may not give is left as it is; any other failure
  // abandons the replacement.
  if (s.st.st_uid != ::geteuid() || s.st.st_gid != ::getegid()) {
    if (::fchown(s.tfd, s.st.st_uid, s.st.st_gid) != 0 && errno != EPERM) {
      return s.fail(FileStep::kChown, errno, err);
    }
  }
  if (::fchmod(s.tfd, s.st.st_mode & 07777) != 0) return s.fail(FileStep::kChmod, errno, err);
  if (int e = fsyncRetrying(s.tfd); e != 0) return s.fail(FileStep::kFsync, e, err);
  {
    int tries = 0;
    while (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
      if (!retry(errno, &tries)) return s.fail(FileStep::kRename, errno, err);
    }
  }
  // The new content is in place from here on; the temporary name is gone.
  s.committed = true;
  int tfd = s.tfd;
  s.tfd = -1;
  int e = flushDirectoryOf(s.target);
  FileStep op = FileStep::kFsync;
  // Closing last keeps the temporary file locked until it has its new name.
  if (::close(tfd) != 0 && e == 0) {
    e = errno;
    op = FileStep::kClose;
  }
  if (e != 0) {
    *err = fileError(op, s.path, e);
    return false;
  }
  return true;
}

void removeLeftovers(const std::string& path) {
  if (path.empty()) return;
  const std::string prefix = temporaryPrefix(renameTarget(path));
  const std::string dir = directoryOf(prefix);
  const std::string namePrefix = prefix.substr(dir == "/" ? 1 : dir.size() + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    if (name.size() != namePrefix.size() + kTempRandom ||
        name.substr(0, namePrefix.size()) != namePrefix) {
      continue;
    }
    const std::string leftover = dir + "/" + std::string(name);
    int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A live run holds the lock of its temporary file until it is renamed;
    // only a file whose lock can be taken was left by a run that died.
    struct stat opened, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && ::lstat(leftover.c_str(), &named) == 0 &&
        sameFile(opened, named)) {
      ::unlink(leftover.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace platform
