// The command line on Windows: taken from the wide (UTF-16) command line and
// converted to UTF-8, since the narrow argv is in the ANSI code page and
// loses every character outside it.
#include "platform/process.h"

#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <string_view>

#include "platform/windows/wide_text.h"

namespace platform {

std::vector<std::string> commandLine(int argc, char** argv) {
  // Binary mode: the C library must never turn LF into CR LF on the standard
  // streams; the tool writes its own line ends.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);

  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    wideToUtf8(std::wstring_view(wide[i]), &args[static_cast<size_t>(i)]);
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace platform
