/*
 * Turns a Windows error code into text in up to three steps. A fixed table is searched first, so
 * its wording wins over the system's own. A code it lacks goes to FormatMessageW, whose UTF-16
 * message is trimmed and converted to UTF-8. If that leaves no text, the number itself is
 * reported, so the result is never empty.
 */
#include "platform/windows/system_error.h"

#include <string_view>

#include "platform/windows/wide_text.h"

namespace platform {
namespace {

struct Description {
  DWORD code;
  const char* text;
};

// Several Windows codes stand for one condition; the texts are the usual
// C library ones.
constexpr Description kDescriptions[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_INVALID_DRIVE, "No such file or directory"},
    {ERROR_BAD_NETPATH, "No such file or directory"},
    {ERROR_BAD_NET_NAME, "No such file or directory"},
    {ERROR_INVALID_NAME, "No such file or directory"},
    {ERROR_BAD_PATHNAME, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Permission denied"},
    {ERROR_LOCK_VIOLATION, "Permission denied"},
    {ERROR_NETWORK_ACCESS_DENIED, "Permission denied"},
    {ERROR_CANT_ACCESS_FILE, "Permission denied"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_DISK_FULL, "No space left on device"},
    {1295, "Disk quota exceeded"},  // ERROR_DISK_QUOTA_EXCEEDED
    {ERROR_FILE_TOO_LARGE, "File too large"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {kErrorNotDirectory, "Not a directory"},
    {kErrorIsDirectory, "Is a directory"},
    {ERROR_NO_UNICODE_TRANSLATION, "Invalid or incomplete multibyte or wide character"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link"},
    {ERROR_CANT_RESOLVE_FILENAME, "Too many levels of symbolic links"},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_INVALID_FUNCTION, "Invalid argument"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_CRC, "Input/output error"},
    {ERROR_READ_FAULT, "Input/output error"},
    {ERROR_WRITE_FAULT, "Input/output error"},
    {ERROR_IO_DEVICE, "Input/output error"},
};

}  // namespace

std::string describeSystemError(DWORD code) {
  for (const Description& d : kDescriptions) {
    if (d.code == code) return d.text;
  }
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call allocates the message itself and stores its address through this
  // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as
  // %1 as they are, since no arguments are passed for them.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) {
    // `n` counts the characters without the terminating null. The view points into `buffer`, so it
    // must be converted before LocalFree.
    std::wstring_view message(buffer, n);
    // "Access is denied.\r\n" would lose \n, \r and the period in turn; a message of nothing but
    // these characters becomes empty and ends at the numeric fallback.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' ||
            message.back() == L' ' || message.back() == L'.')) {
      message.remove_suffix(1);
    }
    wideToUtf8(message, &text);
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  // Code 99999, if the system has no message for it, gives "system error 99999".
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

}  // namespace platform
