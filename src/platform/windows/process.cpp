// The command line on Windows: the wide (UTF-16) command line, split by the
// C runtime's own rules (the ones that made `argv`) and converted to UTF-8,
// since the narrow `argv` is in the ANSI code page and loses every character
// outside it.
#include "platform/process.h"

#include <fcntl.h>
#include <io.h>

#include <string_view>

#include "platform/windows/wide_text.h"

// The C runtime's splitter for the wide command line. It is exported by the
// runtime DLL the tool already loads (unlike the shell's CommandLineToArgvW,
// whose DLL costs a noticeable part of the start-up time), but declared by no
// public header. The last argument points to the runtime's start-up record,
// a single int.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                              int expandWildcards, int* startInfo);

namespace platform {

std::vector<std::string> commandLine(int argc, char** argv) {
  // Binary mode: the C library must never turn LF into CR LF on the standard
  // streams; the tool writes its own line ends.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);

  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  int startInfo = 0;  // keep the runtime's memory allocation mode
  if (__wgetmainargs(&count, &wide, &env, 0, &startInfo) < 0 || wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> args(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    wideToUtf8(std::wstring_view(wide[i]), &args[static_cast<size_t>(i)]);
  }
  return args;
}

}  // namespace platform
