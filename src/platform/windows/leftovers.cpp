/*
 * Builds the names of temporary files that sit beside a target file, creates such files and
 * deletes those left over. Creation and cleanup both take their names from temporaryPrefix and the
 * two constants, so a change to the form reaches both sides. The cleanup lists the directory by
 * that prefix and checks the rest of each name before deleting.
 */
#include "platform/windows/leftovers.h"

#include <cstdint>
#include <string_view>

namespace platform::windows {

// The result is a leading part of `path`, empty for a bare name; temporaryPrefix relies on this
// when it cuts the file name off by length.
std::wstring directoryPrefix(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  if (cut != std::wstring::npos) return path.substr(0, cut + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

namespace {

constexpr size_t kTempRandom = 6;
constexpr std::wstring_view kTempEnd = L".qbs-tmp";

// Whether `name` (without its directory) has the form of a temporary file
// name whose prefix is `prefixSize` characters long.
bool isTemporaryName(std::wstring_view name, size_t prefixSize) {
  // The length is compared first, so the substr calls below cannot start past the end and throw.
  if (name.size() != prefixSize + kTempRandom + kTempEnd.size() ||
      name.substr(prefixSize + kTempRandom) != kTempEnd) {
    return false;
  }
  for (wchar_t c : name.substr(prefixSize, kTempRandom)) {
    const bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!alnum) return false;
  }
  return true;
}

std::wstring temporaryPrefix(const std::wstring& target) {
  std::wstring dir = directoryPrefix(target);
  std::wstring name = target.substr(dir.size());
  // With the cut, the longest name is 1 + 200 + 5 + 6 + 8 = 220 units, within the 255 that NTFS
  // allows.
  if (name.size() > 200) name.resize(200);
  return dir + L"." + name + L".qbs-";
}

}  // namespace

// The caller must close the returned handle. `*error` has meaning only on failure, as it is set
// before the first attempt.
HANDLE createTemporary(const std::wstring& target, DWORD attributes, std::wstring* name,
                       DWORD* error) {
  static const wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  uint64_t seed =
      static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32);
  std::wstring prefix = temporaryPrefix(target);
  *error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // splitmix64: distinct names for successive attempts.
    seed += 0x9E3779B97F4A7C15ull;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    *name = prefix;
    // Base 36 digits, lowest first: a `z` of 37 would give "110000".
    for (size_t i = 0; i < kTempRandom; ++i, z /= 36) name->push_back(kDigits[z % 36]);
    name->append(kTempEnd);
    // CREATE_NEW fails on an existing file instead of opening it, so a name already taken leads to
    // another attempt.
    HANDLE h = ::CreateFileW(name->c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                             CREATE_NEW, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    *error = ::GetLastError();
    // Other errors, such as a missing directory, would not go away with a new name.
    if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

void removeLeftoversOf(const std::wstring& target) {
  const std::wstring prefix = temporaryPrefix(target);
  const std::wstring dir = directoryPrefix(prefix);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  // Found names come without their directory: for "d\a.txt" the prefix "d\.a.txt.qbs-" counts 13 -
  // 2 = 11.
  const size_t prefixSize = prefix.size() - dir.size();
  do {
    // A name a person gave (".package.json.qbs-backup") does not have the
    // form; a live run's file cannot be removed.
    if (isTemporaryName(found.cFileName, prefixSize) &&
        !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      ::DeleteFileW((dir + found.cFileName).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace platform::windows
