#include "platform/posix/in_place_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/posix/system_calls.h"

namespace platform::posix {
namespace {

constexpr char kMagic[8] = {'q', 'b', 's', 'j', 'r', 'n', 'l', '1'};

struct JournalHeader {
  char magic[8];
  uint64_t device;
  uint64_t inode;
  // The file's birth time where the file system keeps one (else 0): an
  // inode number is used again once its file is deleted, so this tells a
  // journal of a deleted file from one of the file that now has its number.
  int64_t bornSeconds;
  uint64_t bornNanoseconds;
  FilePlace place;
  uint64_t size;
  uint64_t checksum;
};

void birthOf(int fd, JournalHeader* h) {
  struct statx sx;
  h->bornSeconds = 0;
  h->bornNanoseconds = 0;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
    h->bornSeconds = sx.stx_btime.tv_sec;
    h->bornNanoseconds = sx.stx_btime.tv_nsec;
  }
}

// A checksum of 64-bit words, fast enough not to matter next to the disk.
uint64_t checksumOf(std::string_view bytes) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ULL;
    h ^= h >> 31;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return h;
}

bool samePlace(const FilePlace& a, const FilePlace& b) {
  return a.dirDevice == b.dirDevice && a.dirInode == b.dirInode && a.nameHash == b.nameHash;
}

std::string journalName(const struct stat& st) {
  return "journal-" + std::to_string(static_cast<uint64_t>(st.st_dev)) + "-" +
         std::to_string(static_cast<uint64_t>(st.st_ino));
}

// Reads `size` bytes of `fd` from `offset` into `*out`; false on a short read.
bool readExactly(int fd, off_t offset, size_t size, std::string* out, int* errnum) {
  out->resize(size);
  size_t got = 0;
  int tries = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, out->data() + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (retry(errno, &tries)) continue;
      *errnum = errno;
      return false;
    }
    if (n == 0) {
      *errnum = 0;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

// An open journal: its directory and name, the descriptor holding its lock.
struct Journal {
  UniqueFd dir;
  std::string name;
  UniqueFd fd;

  void remove() {
    if (!fd.valid()) return;
    ::unlinkat(dir.get(), name.c_str(), 0);
    (void)fsyncRetrying(dir.get());
    fd.reset();
  }
};

// Writes the journal of `old`, the content of the file with status `st`, and
// flushes it with its directory. An invalid descriptor when that fails.
Journal writeJournal(int file, const struct stat& st, const FilePlace& place,
                     std::string_view old) {
  Journal j;
  j.dir = openPrivateDirectory(true);
  if (!j.dir.valid()) return j;
  j.name = journalName(st);
  UniqueFd fd(openatRetrying(j.dir.get(), j.name.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return j;
  JournalHeader h = {};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.device = static_cast<uint64_t>(st.st_dev);
  h.inode = static_cast<uint64_t>(st.st_ino);
  birthOf(file, &h);
  h.place = place;
  h.size = old.size();
  h.checksum = checksumOf(old);
  const std::string_view header(reinterpret_cast<const char*>(&h), sizeof h);
  if (ftruncateRetrying(fd.get(), 0) != 0 || writeAll(fd.get(), header, 0) != 0 ||
      writeAll(fd.get(), old, static_cast<off_t>(sizeof h)) != 0 || fsyncRetrying(fd.get()) != 0 ||
      fsyncRetrying(j.dir.get()) != 0) {
    ::unlinkat(j.dir.get(), j.name.c_str(), 0);
    return j;
  }
  j.fd = std::move(fd);
  return j;
}

int overwrite(int fd, std::string_view data, FileStep* step) {
  *step = FileStep::kWrite;
  int e = writeAll(fd, data, 0);
  if (e == 0) e = ftruncateRetrying(fd, static_cast<off_t>(data.size()));
  if (e == 0) {
    *step = FileStep::kFsync;
    e = fsyncRetrying(fd);
  }
  return e;
}

}  // namespace

FilePlace placeOf(int dir, const std::string& name) {
  FilePlace p;
  struct stat st;
  if (dir < 0 || ::fstat(dir, &st) != 0) return p;
  p.dirDevice = static_cast<uint64_t>(st.st_dev);
  p.dirInode = static_cast<uint64_t>(st.st_ino);
  p.nameHash = checksumOf(name) | 1;
  return p;
}

bool writeInPlace(int fd, const struct stat& st, const FilePlace& place, const std::string& path,
                  std::string_view data, FileError* err) {
  std::string old;
  {
    UniqueFd in(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat now;
    if (!in.valid()) {
      *err = fileError(FileStep::kOpen, path, errno);
      return false;
    }
    int e = 0;
    if (::fstat(in.get(), &now) != 0 || !sameFile(now, st) ||
        !readExactly(in.get(), 0, static_cast<size_t>(now.st_size), &old, &e)) {
      *err = e != 0 ? fileError(FileStep::kRead, path, e)
                    : FileError::of(FileStep::kRead, path, "file changed while being read");
      return false;
    }
  }
  Journal journal = writeJournal(fd, st, place, old);
  FileStep step;
  int e = overwrite(fd, data, &step);
  if (e == 0) {
    journal.remove();
    return true;
  }
  FileStep ignored;
  // With the old bytes back the journal has done its work; where they could
  // not be put back it stays, for the next run to try again.
  if (overwrite(fd, old, &ignored) == 0) journal.remove();
  *err = fileError(step, path, e);
  return false;
}

bool restoreInterruptedWrite(const std::string& path, const struct stat& st,
                             const FilePlace& place) {
  if (!S_ISREG(st.st_mode)) return false;
  // One call in the usual case, where there is no journal; no more files
  // are opened until the journal is known to be this file's.
  Journal j;
  j.name = journalName(st);
  j.fd.reset(::open((privateDirectoryPath() + "/" + j.name).c_str(),
                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat js;
  if (!j.fd.valid() || ::flock(j.fd.get(), LOCK_EX | LOCK_NB) != 0 ||
      ::fstat(j.fd.get(), &js) != 0 || js.st_nlink == 0) {
    return false;  // none, or a live run's
  }
  JournalHeader h;
  std::string header, old;
  int e = 0;
  const bool whole = static_cast<uint64_t>(js.st_size) >= sizeof h &&
                     readExactly(j.fd.get(), 0, sizeof h, &header, &e);
  if (whole) std::memcpy(&h, header.data(), sizeof h);
  JournalHeader now;
  {
    struct statx sx;
    now.bornSeconds = 0;
    now.bornNanoseconds = 0;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_BTIME) != 0) {
      now.bornSeconds = sx.stx_btime.tv_sec;
      now.bornNanoseconds = sx.stx_btime.tv_nsec;
    }
  }
  if (whole && (now.bornSeconds != h.bornSeconds || now.bornNanoseconds != h.bornNanoseconds ||
                !samePlace(place, h.place))) {
    // The journal of a deleted file whose inode number came back, or of a
    // file elsewhere: not this file's. One whose file was born at another
    // time can go; one of another place may still be wanted there.
    if (now.bornSeconds != h.bornSeconds || now.bornNanoseconds != h.bornNanoseconds) {
      j.dir = openPrivateDirectory(false);
      if (j.dir.valid()) j.remove();
    }
    return false;
  }
  j.dir = openPrivateDirectory(false);
  if (!j.dir.valid()) return false;
  if (!whole || std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ||
      h.device != static_cast<uint64_t>(st.st_dev) || h.inode != static_cast<uint64_t>(st.st_ino) ||
      h.size != static_cast<uint64_t>(js.st_size) - sizeof h ||
      !readExactly(j.fd.get(), sizeof h, static_cast<size_t>(h.size), &old, &e) ||
      checksumOf(old) != h.checksum) {
    j.remove();  // torn while being written: the file was not touched yet
    return false;
  }
  UniqueFd target(openRetrying(path.c_str(), O_WRONLY | O_CLOEXEC));
  struct stat ts;
  FileStep step;
  if (!target.valid() || ::fstat(target.get(), &ts) != 0 || !sameFile(ts, st) ||
      overwrite(target.get(), old, &step) != 0) {
    return false;
  }
  j.remove();
  return true;
}

}  // namespace platform::posix
