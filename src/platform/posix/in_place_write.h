// The in-place write with its rollback journal, for a regular file that is
// not replaced by a rename (the directory takes no new files or refuses the
// rename, the file has more than one link, or it has no name to rename
// over). Before the first old byte is overwritten, the old bytes go to a
// journal in the user's private directory (system_calls.h) named after the
// file's device and inode, with the device, inode, size and a checksum,
// flushed to disk and locked while the write lasts; then the new bytes go
// over the old ones, the file is cut to the new length and flushed, and the
// journal is removed. On a failure the old bytes are written back. A run
// killed meanwhile leaves the journal, unlocked, for the next run.
#ifndef QBS_PLATFORM_POSIX_IN_PLACE_WRITE_H_
#define QBS_PLATFORM_POSIX_IN_PLACE_WRITE_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform::posix {

// Where a file is named: the device and inode of its directory and a hash
// of its name there, all 0 for a file without a name (reached through a
// link into /proc). A journal is used only for the file at the same place:
// inode numbers come back once their file is deleted.
struct FilePlace {
  uint64_t dirDevice = 0;
  uint64_t dirInode = 0;
  uint64_t nameHash = 0;
};
// The place of `name` in the directory `dir` (any descriptor of it).
FilePlace placeOf(int dir, const std::string& name);

// Writes `data` over the regular file `fd` (opened for writing on `path`,
// with status `st`). Where no journal can be written the write still
// happens (signals are held back by the caller). On failure sets `*err`
// naming `path` and the old bytes are back wherever the disk took them.
bool writeInPlace(int fd, const struct stat& st, const FilePlace& place, const std::string& path,
                  std::string_view data, FileError* err);

// Where a journal that no live run holds is left for the file at `path`,
// puts its old bytes back and removes it; returns true when it did. A torn
// journal (its checksum fails: the run died before touching the file) is
// removed and nothing else changes.
// `st` is the file's status, `place` where it is named.
bool restoreInterruptedWrite(const std::string& path, const struct stat& st,
                             const FilePlace& place);

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_IN_PLACE_WRITE_H_
