// On Windows the lock is a named mutex whose name is made from the full path
// of the directory that holds the version file: it needs no file (a byte
// range lock on the version file would keep a rename from replacing it), and
// a run that dies leaves it abandoned, which the next run simply takes.
#include "platform/run_lock.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>

#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// The mutex name for the directory holding `path`: its full path, upper
// case as the file system compares names, hashed (a name holds no
// backslashes beyond its namespace).
std::wstring mutexName(const std::string& path) {
  std::wstring wide;
  if (!utf8ToWide(path, &wide)) wide = L"version.yaml";
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      full = wide;
      break;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  size_t cut = full.find_last_of(L"\\/");
  if (cut != std::wstring::npos) full.resize(cut);
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the UTF-16 units
  for (wchar_t c : full) {
    wchar_t folded = static_cast<wchar_t>(std::towupper(c == L'/' ? L'\\' : c));
    hash = (hash ^ static_cast<uint16_t>(folded)) * 0x100000001b3ull;
  }
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring name = L"Local\\quillbrookstamp-";
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kDigits[(hash >> shift) & 15]);
  return name;
}

}  // namespace

RunLock::RunLock(const std::string& versionFilePath, Console& console) : handle_(0) {
  (void)console;  // a waiting run here waits silently
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName(versionFilePath).c_str());
  if (mutex == nullptr) return;
  DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
}

RunLock::~RunLock() {
  if (handle_ == 0) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace platform
