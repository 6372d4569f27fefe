// Temporary files and leftovers: how a replacement's temporary file is named
// and made, and the cleaner that removes those a killed run left behind.
//
// A temporary file is named after its target: a dot, the target's name (cut
// to 200 bytes), ".qbs-", six characters of [A-Za-z0-9] and ".qbs-tmp", e.g.
// ".package.json.qbs-a8Zk3Q.qbs-tmp". The cleaner removes a file only when
// all of these hold: the name has exactly that form, it is a regular file
// with one link, owned by the user who runs the cleaner, and its lock can be
// taken (a live run holds the lock of its temporary file until the rename).
// Where the file system has no locks, no lock can be taken and the cleaner
// removes nothing: leftovers then stay until removed by hand, and a live
// run's temporary file is never removed under it.
#ifndef QBS_PLATFORM_POSIX_LEFTOVERS_H_
#define QBS_PLATFORM_POSIX_LEFTOVERS_H_

#include <string>

#include "platform/posix/system_calls.h"

namespace platform::posix {

// Makes and locks a temporary file for `name` in the directory `dir` (any
// descriptor of it, O_PATH will do), mode 0600. Returns 0 with `*fd` and
// `*tempName` (a name in `dir`) set, or the errno of the failure.
int makeTemporary(int dir, const std::string& name, UniqueFd* fd, std::string* tempName);

// Removes the leftovers of `name` in `dir` (opened for reading; taken over
// and closed), as described above.
void removeLeftoversOf(UniqueFd dir, const std::string& name);

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_LEFTOVERS_H_
