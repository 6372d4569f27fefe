// Temporary files and leftovers on Windows: how a replacement's temporary
// file is named and made, and the cleaner that removes those a killed run
// left behind. Temporary files are named after the file they replace, as on
// POSIX: a dot, the file's name (cut to 200 characters), ".qbs-", six
// random characters of [0-9a-z] and ".qbs-tmp".
#ifndef QBS_PLATFORM_WINDOWS_LEFTOVERS_H_
#define QBS_PLATFORM_WINDOWS_LEFTOVERS_H_

#include <windows.h>

#include <string>

namespace platform::windows {

// The directory part of `path` (with its final separator); a drive-relative
// "C:name" keeps its "C:".
std::wstring directoryPrefix(const std::wstring& path);

// Creates a new temporary file beside `target`, carrying the given
// attributes, opened without sharing: no other program can remove it while
// it is written. Returns an invalid handle when none can be made there, with
// the error in `*error`, and the file's path in `*name` otherwise.
HANDLE createTemporary(const std::wstring& target, DWORD attributes, std::wstring* name,
                       DWORD* error);

// Removes the temporary files of `target` that runs which died left: files
// of exactly the form above. A live run keeps its temporary file open
// without sharing, so the removal fails for it.
void removeLeftoversOf(const std::wstring& target);

}  // namespace platform::windows

#endif  // QBS_PLATFORM_WINDOWS_LEFTOVERS_H_
