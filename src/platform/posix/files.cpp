// File access on POSIX systems: the two whole-file readers and the file
// replacement (temporary file and rename, or in place). Link resolution,
// the in-place write with its journal, metadata copying and leftovers have
// files of their own beside this one.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

#include "platform/memory.h"
#include "platform/posix/in_place_write.h"
#include "platform/posix/leftovers.h"
#include "platform/posix/link_resolution.h"
#include "platform/posix/metadata_copy.h"
#include "platform/posix/signal_hold.h"
#include "platform/posix/system_calls.h"

namespace platform {

using posix::fileError;
using posix::openRetrying;
using posix::openatRetrying;
using posix::ResolvedName;
using posix::retry;
using posix::UniqueFd;

namespace {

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

// Running out of memory ends the run the same way for both buffers: the
// std::bad_alloc that std::string throws, which main reports as fatal.
bool growRaw(RawBytes* buffer, size_t size) {
  void* p = std::realloc(buffer->get(), size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  buffer->release();
  buffer->reset(static_cast<char*>(p));
  return true;
}

// Reads what `fd` (opened on `path`) holds into `*out`, `*size` bytes.
// `st` is its status. A regular file is read to its end; one that ends
// before the size it had when opened changed while being read, which is an
// error, and one that grows past that size stops, like a file of unknown
// size (a device, a FIFO), at kUnsizedReadLimit (256 MiB) or at its first
// size where that is larger: "File too large".
template <typename Buffer>
bool readAll(int fd, const struct stat& st, const std::string& path, Buffer* out, size_t* size,
             FileError* err) {
  const bool sized = S_ISREG(st.st_mode);
  if (sized && static_cast<uint64_t>(st.st_size) >= SIZE_MAX / 2) {
    *err = fileError(FileStep::kRead, path, EFBIG);
    return false;
  }
  const size_t expected = sized ? static_cast<size_t>(st.st_size) : 0;
  const size_t limit = expected > kUnsizedReadLimit ? expected : kUnsizedReadLimit;
  // One byte more than the size, so that the read which finds the end needs
  // no growth.
  size_t capacity = sized ? expected + 1 : 65536;
  growRaw(out, capacity);
  // Filling a large buffer one small page at a time costs a page fault per
  // page; large pages cut that to a fraction.
  if (capacity >= kLargePageBytes) platform::preferLargePages(bytesOf(out), capacity);
  size_t used = 0;
  int tries = 0;
  for (;;) {
    if (used == capacity) {
      if (used > limit) {
        *err = fileError(FileStep::kRead, path, EFBIG);
        return false;
      }
      size_t grown = capacity * 2;
      if (grown > limit + 1) grown = limit + 1;
      growRaw(out, grown);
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


// A replacement writes into a temporary file beside the file that the path
// finally names and renames it over that file at commit. Where the file is
// written in place instead (a device or FIFO, or a regular file as
// files.h's step 3 lists), the new content is collected in memory and
// written at commit, so that an abandoned replacement leaves the file as it
// was in that case too.
struct FileReplacement::State {
  enum class Mode { kTemporary, kDevice, kInPlace };
  // From the moment a regular file is opened to the replacement's end. A
  // device or FIFO is written as it is, and may block: Ctrl-C still ends
  // such a run at once.
  std::optional<posix::SignalHold> hold;
  Mode mode = Mode::kTemporary;
  std::string path;   // as the caller gave it, for error texts
  UniqueFd fd;        // the file, opened for writing
  struct stat st = {};
  ResolvedName where;  // the name the rename replaces
  bool created = false;  // open() made the file (removed again unless committed)
  UniqueFd tfd;          // the temporary file, while it exists
  std::string temp;      // its name in where.dir
  std::string pending;    // the new content, when written in place
  uint64_t written = 0;   // bytes written to the temporary file
  uint64_t flushing = 0;  // bytes whose writing back to disk has been started
  uint64_t flushed = 0;   // bytes known to be written back
  bool failed = false;
  bool committed = false;

  ~State() {
    dropTemporary();
    if (created && !committed) {
      // Only the file this replacement made, should another have taken
      // its name meanwhile.
      struct stat named;
      if (::fstatat(where.dir.get(), where.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          posix::sameFile(named, st)) {
        ::unlinkat(where.dir.get(), where.name.c_str(), 0);
      }
    }
  }

  // Closed before it is removed: a file system that keeps removed open
  // files under another name (FUSE) then leaves nothing behind.
  void dropTemporary() {
    if (!tfd.valid()) return;
    tfd.reset();
    ::unlinkat(where.dir.get(), temp.c_str(), 0);
  }

  // Ends the replacement with `op` failing with `errnum`: the temporary file
  // goes, the file stays as it was.
  bool fail(FileStep op, int errnum, FileError* err) {
    failed = true;
    dropTemporary();
    *err = fileError(op, path, errnum);
    return false;
  }

  // Where the file is named, for its journal; nowhere for a link that
  // leads to no name.
  posix::FilePlace place() const {
    if (where.kind != ResolvedName::Kind::kFound || !posix::sameFile(where.st, st)) return {};
    return posix::placeOf(where.dir.get(), where.name);
  }

  bool openTarget(FileError* err);
  bool renameOver(FileError* err);
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

// Opens the file for writing without truncation, so that a file that cannot
// be written is reported here and left as it was. A missing file is created
// where the path's links finally point, and removed again if the
// replacement is abandoned.
bool FileReplacement::State::openTarget(FileError* err) {
  fd.reset(openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) {
    where = posix::resolveName(path);
    // A file made here is a regular one: held from its making, so that a
    // stop never leaves it empty behind.
    hold.emplace();
    if (where.kind == ResolvedName::Kind::kMissing) {
      fd.reset(openatRetrying(where.dir.get(), where.name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      created = fd.valid();
    }
    // Made meanwhile by someone else, or not to be named: opened as it is.
    if (!fd.valid()) fd.reset(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    int e = errno;
    created = false;
    *err = fileError(FileStep::kOpen, path, e);
    return false;
  }
  if (created) {
    where.kind = ResolvedName::Kind::kFound;
    where.st = st;
  }
  return true;
}

bool FileReplacement::open(const std::string& path, FileError* err) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  if (!s.openTarget(err)) {
    state_.reset();
    return false;
  }
  if (!S_ISREG(s.st.st_mode)) {
    s.mode = State::Mode::kDevice;
    return true;
  }
  if (!s.hold) s.hold.emplace();
  if (!s.created) s.where = posix::resolveName(path);
  // A link that leads to no name of this very file is never replaced, nor
  // is one of several names of a file: both are written in place.
  if (s.where.kind != ResolvedName::Kind::kFound || !posix::sameFile(s.where.st, s.st) ||
      s.st.st_nlink > 1) {
    s.mode = State::Mode::kInPlace;
    return true;
  }
  if (int e = posix::makeTemporary(s.where.dir.get(), s.where.name, &s.tfd, &s.temp); e != 0) {
    if (e == EACCES || e == EPERM || e == EROFS) {
      // The directory takes no new files but the file itself is writable.
      s.mode = State::Mode::kInPlace;
      return true;
    }
    state_.reset();
    *err = fileError(FileStep::kOpen, path, e);
    return false;
  }
  return true;
}

bool FileReplacement::write(std::string_view data, FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  if (s.mode != State::Mode::kTemporary) {
    s.pending.append(data);
    return true;
  }
  if (int e = posix::writeAll(s.tfd.get(), data); e != 0) return s.fail(FileStep::kWrite, e, err);
  s.written += data.size();
#if defined(SYNC_FILE_RANGE_WRITE)
  // Content that comes in many pieces is written back to disk as it comes:
  // each step starts the writing of what piled up since the last one, so
  // that the flush at commit has little left to wait for. The disk is waited
  // for only when more than kWritebackLag bytes are on their way to it: that
  // bounds what the file holds in memory unwritten, and the disk works on
  // earlier steps while the content goes on being made (waiting for each
  // step before the next one made a large replacement about 8% slower). A
  // failure here is a failure of the flush: the error would not be seen
  // again by the final one.
  constexpr uint64_t kWritebackStep = uint64_t{8} << 20;
  constexpr uint64_t kWritebackLag = uint64_t{32} << 20;
  if (s.written - s.flushing >= kWritebackStep) {
    int tries = 0;
    while (::sync_file_range(s.tfd.get(), static_cast<off_t>(s.flushing),
                             static_cast<off_t>(s.written - s.flushing),
                             SYNC_FILE_RANGE_WRITE) != 0) {
      if (!retry(errno, &tries)) return s.fail(FileStep::kFsync, errno, err);
    }
    s.flushing = s.written;
    if (s.flushing - s.flushed > kWritebackLag) {
      uint64_t upTo = s.flushing - kWritebackLag;
      tries = 0;
      while (::sync_file_range(s.tfd.get(), static_cast<off_t>(s.flushed),
                               static_cast<off_t>(upTo - s.flushed),
                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                   SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
        if (!retry(errno, &tries)) return s.fail(FileStep::kFsync, errno, err);
      }
      s.flushed = upTo;
    }
  }
#endif
  return true;
}

namespace {

// Writes `data` over a device or FIFO. They cannot be truncated (EINVAL),
// which is expected and harmless.
int writeDevice(int fd, std::string_view data) {
  if (int e = posix::ftruncateRetrying(fd, 0); e != 0 && e != EINVAL) return e;
  return posix::writeAll(fd, data);
}

// Flushes the directory `dir`, so that a rename into it is on disk too.
// File systems that cannot flush a directory say so with EINVAL (or
// ENOTSUP), and a directory that cannot be read cannot be opened to flush:
// their renames are as durable as they get.
int flushDirectory(int dir) {
  UniqueFd d(openatRetrying(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.valid()) return errno == EACCES ? 0 : errno;
  int e = posix::fsyncRetrying(d.get());
  return (e == EINVAL || e == ENOTSUP) ? 0 : e;
}

}  // namespace

// Gives the temporary file the old file's metadata, flushes it and renames
// it over the file. A rename the system refuses (a file bind-mounted on its
// own: EBUSY; a sticky directory or another user's file: EPERM, EACCES;
// EXDEV) turns into the in-place write of the same content.
bool FileReplacement::State::renameOver(FileError* err) {
  FileStep step;
  if (int e = posix::copyMetadata(fd.get(), st, tfd.get(), &step); e != 0) {
    return fail(step, e, err);
  }
  if (int e = posix::fsyncRetrying(tfd.get()); e != 0) return fail(FileStep::kFsync, e, err);
  // The old file is not held open across the rename, for the same reason.
  fd.reset();
  int tries = 0;
  while (::renameat(where.dir.get(), temp.c_str(), where.dir.get(), where.name.c_str()) != 0) {
    const int e = errno;
    if (retry(e, &tries)) continue;
    if (e != EBUSY && e != EPERM && e != EACCES && e != EXDEV) return fail(FileStep::kRename, e, err);
    // The temporary file's bytes are the new content; mapped, they outlive
    // its name.
    const size_t size = static_cast<size_t>(written);
    void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, tfd.get(), 0);
    if (mapped == MAP_FAILED) return fail(FileStep::kRename, e, err);
    dropTemporary();
    fd.reset(openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat now;
    bool ok;
    if (!fd.valid() || ::fstat(fd.get(), &now) != 0 || !posix::sameFile(now, st)) {
      *err = fd.valid() ? FileError::of(FileStep::kOpen, path, "file changed while being written")
                        : fileError(FileStep::kOpen, path, errno);
      ok = false;
    } else {
      ok = posix::writeInPlace(fd.get(), st, posix::placeOf(where.dir.get(), where.name), path,
                               std::string_view(static_cast<const char*>(mapped), size), err);
    }
    if (mapped != nullptr) ::munmap(mapped, size);
    if (fd.valid() && ::close(fd.release()) != 0 && ok) {
      *err = fileError(FileStep::kClose, path, errno);
      ok = false;
    }
    committed = ok;
    return ok;
  }
  // The new content is in place from here on; the temporary name is gone.
  committed = true;
  UniqueFd renamed(tfd.release());
  int e = flushDirectory(where.dir.get());
  // Closing last keeps the temporary file locked until it has its new name.
  const int closed = ::close(renamed.release()) == 0 ? 0 : errno;
  FileStep op = FileStep::kFsync;
  if (e == 0 && closed != 0) {
    e = closed;
    op = FileStep::kClose;
  }
  if (e != 0) {
    *err = fileError(op, path, e);
    err->replaced = true;
    return false;
  }
  return true;
}

bool FileReplacement::commit(FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  s.failed = true;  // a replacement commits once
  bool ok;
  switch (s.mode) {
    case State::Mode::kTemporary:
      return s.renameOver(err);
    case State::Mode::kDevice: {
      int e = writeDevice(s.fd.get(), s.pending);
      ok = e == 0;
      if (!ok) *err = fileError(FileStep::kWrite, s.path, e);
      break;
    }
    case State::Mode::kInPlace:
    default:
      ok = posix::writeInPlace(s.fd.get(), s.st, s.place(), s.path, s.pending, err);
      break;
  }
  if (::close(s.fd.release()) != 0 && ok) {
    *err = fileError(FileStep::kClose, s.path, errno);
    ok = false;
  }
  s.committed = ok;
  return ok;
}

bool removeLeftovers(const std::string& path) {
  if (path.empty()) return false;
  ResolvedName where = posix::resolveName(path);
  bool restored = false;
  if (where.kind == ResolvedName::Kind::kFound) {
    restored = posix::restoreInterruptedWrite(path, where.st,
                                              posix::placeOf(where.dir.get(), where.name));
  } else if (struct stat st; where.kind == ResolvedName::Kind::kUnnamed &&
             ::stat(path.c_str(), &st) == 0) {
    // A file without a name (a link into /proc) can have been written in
    // place too.
    restored = posix::restoreInterruptedWrite(path, st, posix::FilePlace());
  }
  if (where.kind != ResolvedName::Kind::kUnnamed) {
    // A directory that cannot be read has nothing to list.
    UniqueFd listed(openatRetrying(where.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listed.valid()) posix::removeLeftoversOf(std::move(listed), where.name);
  }
  return restored;
}

}  // namespace platform
