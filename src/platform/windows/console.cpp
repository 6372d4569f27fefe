// Console output through the Windows handles. Bytes go out as they are (the
// tool writes its own CR LF); only an interactive console gets the text as
// UTF-16, so that it shows the characters and not their UTF-8 bytes.
#include "platform/console.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

void writeConsole(HANDLE h, std::string_view text) {
  std::wstring wide;
  if (!text.empty()) {
    // Invalid bytes are shown as U+FFFD here; redirected output keeps them.
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    wide.resize(static_cast<size_t>(n > 0 ? n : 0));
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  }
  const wchar_t* p = wide.data();
  size_t left = wide.size();
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
    DWORD written = 0;
    if (!::WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

void writeAll(DWORD which, std::string_view text) {
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (::GetConsoleMode(h, &mode) && text.size() < (1u << 30)) {
    writeConsole(h, text);
    return;
  }
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(text.size() < (1u << 30) ? text.size() : (1u << 30));
    DWORD written = 0;
    // A closed or broken stream: nothing sensible left to do.
    if (!::WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }

void writeStderr(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

LocalTime localTimeNow() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}


}  // namespace platform
