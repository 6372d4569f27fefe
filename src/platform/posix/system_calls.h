// The POSIX layer's shared helpers: the one retry policy for interrupted
// calls, the calls that use it, the pieces of a path, an owning descriptor
// and the user's private directory (journals and lock files).
#ifndef QBS_PLATFORM_POSIX_SYSTEM_CALLS_H_
#define QBS_PLATFORM_POSIX_SYSTEM_CALLS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform::posix {

// How often a call that was interrupted (EINTR) or would block (EAGAIN) is
// tried again in a row before its error is reported. Real interruptions come
// one at a time; a call that keeps failing this way is failing for good.
inline constexpr int kRetries = 100;

// Whether a failure with `errnum` should be tried again; counts the tries in
// `*tries`. EAGAIN pauses for a millisecond first, to let the device drain.
bool retry(int errnum, int* tries);

// open(2), tried again as retry() says.
int openRetrying(const char* path, int flags, mode_t mode = 0);
int openatRetrying(int dirfd, const char* name, int flags, mode_t mode = 0);

// Writes all of `data` to `fd` from `offset` (or at the file position when
// `offset` is negative); returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view data, off_t offset = -1);
// Return 0 or the errno of the failure.
int fsyncRetrying(int fd);
int ftruncateRetrying(int fd, off_t length);

// The directory part of `path` ("." when it has none, "/" for the root) and
// its last part.
std::string directoryOf(const std::string& path);
std::string baseNameOf(const std::string& path);

bool sameFile(const struct stat& a, const struct stat& b);

FileError fileError(FileStep step, std::string_view path, int errnum);

// A descriptor closed when the object goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The directory of the running user that holds rollback journals and the
// lock files of directories that cannot be opened:
// /var/tmp/quillbrookstamp-UID, mode 0700, made when `create` and missing.
// /var/tmp keeps its files across a restart. A directory there that is not
// a real directory of this user with no access for others is never used.
// Returns an O_PATH-free descriptor opened for reading, or an invalid one.
UniqueFd openPrivateDirectory(bool create);
// The path of that directory.
std::string privateDirectoryPath();

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_SYSTEM_CALLS_H_
