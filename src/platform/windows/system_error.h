// Descriptions of Windows system errors for the tool's file error texts.
#ifndef QBS_PLATFORM_WINDOWS_SYSTEM_ERROR_H_
#define QBS_PLATFORM_WINDOWS_SYSTEM_ERROR_H_

#include <windows.h>

#include <string>

namespace platform {

// Error codes the file layer raises itself, for conditions Windows reports
// with a vaguer code (opening a directory for writing gives "access denied").
inline constexpr DWORD kErrorIsDirectory = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
inline constexpr DWORD kErrorNotDirectory = ERROR_DIRECTORY;

// The description of `code` (a GetLastError value). The conditions a user
// meets with files (no such file, permission denied, is a directory, disk
// full ...) are described with the same words as on the other systems the
// tool runs on, so that messages and scripts that read them do not depend on
// the system; any other code gets the system's own message, without its
// final period and line end.
std::string describeSystemError(DWORD code);

}  // namespace platform

#endif  // QBS_PLATFORM_WINDOWS_SYSTEM_ERROR_H_
