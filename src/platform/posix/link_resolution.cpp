#include "platform/posix/link_resolution.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace platform::posix {
namespace {

// The text of the link `name` in `dir`; false when it cannot be read.
bool readLink(int dir, const std::string& name, std::string* target) {
  // A link's text is at most PATH_MAX bytes; links in /proc report size 0.
  std::vector<char> buf(4097);
  ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
  if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
  target->assign(buf.data(), static_cast<size_t>(n));
  return true;
}

// Opens the directory part of `path` (relative to `from`) and keeps the last
// part in `*name`.
bool step(int from, const std::string& path, UniqueFd* dir, std::string* name) {
  constexpr int flags = O_PATH;
  *name = baseNameOf(path);
  if (name->empty() || *name == "." || *name == "..") return false;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    if (from != AT_FDCWD) return true;
    dir->reset(openRetrying(".", flags | O_DIRECTORY | O_CLOEXEC));
  } else {
    const std::string part = slash == 0 ? "/" : path.substr(0, slash);
    dir->reset(openatRetrying(from, part.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
  }
  return dir->valid();
}

}  // namespace

ResolvedName resolveName(const std::string& path) {
  ResolvedName r;
  if (!step(AT_FDCWD, path, &r.dir, &r.name)) return r;
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (::fstatat(r.dir.get(), r.name.c_str(), &r.st, AT_SYMLINK_NOFOLLOW) != 0) {
      r.kind = errno == ENOENT ? ResolvedName::Kind::kMissing : ResolvedName::Kind::kUnnamed;
      return r;
    }
    if (!S_ISLNK(r.st.st_mode)) {
      r.kind = ResolvedName::Kind::kFound;
      return r;
    }
    std::string target;
    if (!readLink(r.dir.get(), r.name, &target)) return r;
    UniqueFd next;
    std::string name;
    if (!step(r.dir.get(), target, &next, &name)) return r;
    if (next.valid()) r.dir = std::move(next);
    r.name = std::move(name);
  }
  r.kind = ResolvedName::Kind::kUnnamed;
  return r;
}

}  // namespace platform::posix
