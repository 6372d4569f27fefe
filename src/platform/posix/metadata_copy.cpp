#include "platform/posix/metadata_copy.h"

#include <errno.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform::posix {
namespace {

// The owner, or where that is not allowed (EPERM: not root) the group alone;
// a group the process may not give either stays the process's.
int copyOwner(const struct stat& st, int to) {
  if (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) return 0;
  if (::fchown(to, st.st_uid, st.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (st.st_gid == ::getegid()) return 0;
  if (::fchown(to, static_cast<uid_t>(-1), st.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

// The names of `fd`'s extended attributes, NUL-separated; false with errno
// set on failure. The list can grow between the two calls (ERANGE).
bool listAttributes(int fd, std::vector<char>* names) {
  for (int tries = 0; tries < 8; ++tries) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return false;
    names->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    ssize_t got = ::flistxattr(fd, names->data(), names->size());
    if (got >= 0) {
      names->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool readAttribute(int fd, const char* name, std::vector<char>* value) {
  for (int tries = 0; tries < 8; ++tries) {
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    if (size == 0) return true;
    ssize_t got = ::fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

bool listed(const std::vector<char>& names, std::string_view name) {
  for (size_t at = 0; at < names.size();) {
    const std::string_view n(names.data() + at);
    if (n == name) return true;
    at += n.size() + 1;
  }
  return false;
}

// A new file can be born with attributes of its own (an ACL inherited from
// the directory's default ACL); those the old file lacks go, so that the
// new file grants what the old one did. A security label the system gives
// every new file may be impossible to remove; it stays.
int dropInherited(const std::vector<char>& kept, int to, FileStep* step) {
  std::vector<char> names;
  if (!listAttributes(to, &names)) {
    *step = FileStep::kGetXattr;
    return errno == ENOTSUP ? 0 : errno;
  }
  for (size_t at = 0; at < names.size();) {
    const std::string_view name(names.data() + at);
    at += name.size() + 1;
    if (name.empty() || listed(kept, name)) continue;
    if (::fremovexattr(to, name.data()) != 0 && name.substr(0, 9) != "security.") {
      *step = FileStep::kSetXattr;
      return errno;
    }
  }
  return 0;
}

int copyAttributes(int from, int to, FileStep* step) {
  std::vector<char> names;
  *step = FileStep::kGetXattr;
  if (!listAttributes(from, &names)) {
    // A file system without extended attributes: the old file has none.
    return errno == ENOTSUP ? 0 : errno;
  }
  if (int e = dropInherited(names, to, step); e != 0) return e;
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::string_view shown(name);
    at += shown.size() + 1;
    if (shown.empty()) continue;
    *step = FileStep::kGetXattr;
    if (!readAttribute(from, name, &value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return errno;
    }
    *step = FileStep::kSetXattr;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

}  // namespace

int copyMetadata(int from, const struct stat& st, int to, FileStep* step) {
  *step = FileStep::kChown;
  if (int e = copyOwner(st, to); e != 0) return e;
  if (int e = copyAttributes(from, to, step); e != 0) return e;
  // Last: a new owner clears the set-id bits, and the mode's group bits are
  // the ACL's mask, which the attributes above have set to the same value.
  *step = FileStep::kChmod;
  if (::fchmod(to, st.st_mode & 07777) != 0) return errno;
  return 0;
}

}  // namespace platform::posix
