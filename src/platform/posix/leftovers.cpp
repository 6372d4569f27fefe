/*
 * Makes the locked temporary file for a target name and clears away the ones no process holds any
 * more. Both sides build names from the same constants, so the cleaner recognises what the maker
 * produced. The lock separates live files from abandoned ones, and each side, once locked, checks
 * that the name still leads to the file it opened.
 */
#include "platform/posix/leftovers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <string_view>

namespace platform::posix {
namespace {

constexpr std::string_view kMarker = ".qbs-";
constexpr std::string_view kEnd = ".qbs-tmp";
constexpr size_t kRandom = 6;
// The longest name is 1 + 200 + 5 + 6 + 8 = 220 bytes, under the usual limit of 255. Targets that
// share their first 200 bytes share a prefix, and so their leftovers.
constexpr size_t kMaxNameInTemp = 200;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string prefixOf(const std::string& name) {
  std::string prefix = ".";
  prefix.append(name, 0, kMaxNameInTemp);
  prefix += kMarker;
  return prefix;
}

bool isRandomPart(std::string_view s) {
  if (s.size() != kRandom) return false;
  for (char c : s) {
    if (kAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Writes exactly kRandom characters and no terminator. The names need not be unique, since O_EXCL
// in makeTemporary catches a clash.
void fillRandom(char* out) {
  unsigned char bytes[kRandom];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the clock and the process id differ between runs.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long x = static_cast<unsigned long>(now.tv_nsec) ^
                      (static_cast<unsigned long>(::getpid()) << 16);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(x);
      x = x * 6364136223846793005UL + 1442695040888963407UL;
      // Low bits of a product depend only on low bits, so higher ones are mixed down before the
      // next byte is taken.
      x ^= x >> 29;
    }
  }
  for (size_t i = 0; i < kRandom; ++i) out[i] = kAlphabet[bytes[i] % kAlphabet.size()];
}

}  // namespace

int makeTemporary(int dir, const std::string& name, UniqueFd* fd, std::string* tempName) {
  const std::string prefix = prefixOf(name);
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    std::string temp = prefix + std::string(kRandom, 'X');
    temp += kEnd;
    fillRandom(temp.data() + prefix.size());
    UniqueFd made(openatRetrying(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!made.valid()) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Without locks (EOPNOTSUPP, ENOLCK) no cleaner can take the lock
    // either, so the file is safe from them unlocked.
    (void)::flock(made.get(), LOCK_EX);
    // A cleaner that looked at the name before the lock was taken may have
    // removed the file: then it is made again.
    struct stat opened, named;
    if (::fstat(made.get(), &opened) == 0 &&
        ::fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named)) {
      *fd = std::move(made);
      *tempName = std::move(temp);
      return 0;
    }
  }
  // Reached when every attempt met a taken name or lost its file before the lock; the outputs are
  // untouched.
  return EEXIST;
}

void removeLeftoversOf(UniqueFd listed, const std::string& name) {
  const std::string prefix = prefixOf(name);
  const int dir = listed.get();
  DIR* d = ::fdopendir(dir);
  if (d == nullptr) return;
  listed.release();  // closed with `d`
  const uid_t me = ::geteuid();
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view n(entry->d_name);
    // The length test comes first so that the offsets below stay in range: for "a.txt" it wants 11
    // + 6 + 8 = 25.
    if (n.size() != prefix.size() + kRandom + kEnd.size() || n.substr(0, prefix.size()) != prefix ||
        !isRandomPart(n.substr(prefix.size(), kRandom)) || n.substr(prefix.size() + kRandom) != kEnd) {
      continue;
    }
    const std::string leftover(n);
    // O_NONBLOCK keeps a FIFO with a matching name from stalling the open before its type is
    // checked.
    UniqueFd fd(::openat(dir, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat opened, named;
    // The name is compared last, under the lock, because a run may have renamed its file after it
    // was opened here.
    if (::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
        opened.st_uid == me && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named)) {
      ::unlinkat(dir, leftover.c_str(), 0);
    }
  }
  ::closedir(d);
}

}  // namespace platform::posix
