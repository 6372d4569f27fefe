// File access for the whole tool. Nothing outside src/platform/ touches the
// file system, so a build for another system replaces only this layer.
//
// Error texts follow one form: the operation word ("open", "read", "write" or
// "close"), a blank, the path exactly as the caller gave it, ": " and the
// system's description of the failure, e.g. "open x.json: No such file or
// directory".
#ifndef QBS_PLATFORM_FILES_H_
#define QBS_PLATFORM_FILES_H_

#include <string>
#include <string_view>

namespace platform {

enum class PathStatus {
  kExists,   // something is there (a file, a directory, a device ...)
  kMissing,  // nothing is there; the empty path and a dangling link count too
  kUnknown,  // the query failed for another reason (e.g. no permission)
};

// Status of `path`, following symbolic links.
PathStatus statusOf(const std::string& path);

// Reads the whole file at `path` into `*out`. On failure returns false and
// sets `*err` ("open PATH: ..." or "read PATH: ..."); `*out` is then
// unspecified. Opening a directory succeeds and the read fails with
// "read PATH: Is a directory".
bool readWholeFile(const std::string& path, std::string* out, std::string* err);

// Replaces the whole content of `path` by `data`, safely:
//  1. The path is opened for writing without truncation (created with
//     permission 0666 less the umask when missing), so a file that cannot be
//     written gives "open PATH: ..." and is left as it was.
//  2. For a regular file (symbolic links are followed and stay links) the data
//     goes to a temporary file in the same directory, which is flushed to
//     disk, given the file's permission bits (and owner where allowed) and
//     renamed over it. A failed write leaves the old content whole and removes
//     the temporary file.
//  3. Where no temporary file can be made, or the target is not a regular file
//     (a device, a FIFO), the data is written in place after truncation.
// On failure returns false and sets `*err` naming `path` as given, never the
// temporary file.
bool replaceFileContents(const std::string& path, std::string_view data,
                         std::string* err);

}  // namespace platform

#endif  // QBS_PLATFORM_FILES_H_
