// File access through the Windows wide API: the readers and the file
// replacement (ReplaceFileW for an existing file). Paths arrive as UTF-8 and
// are converted to UTF-16; error texts name the path exactly as given.
// Temporary file names and the cleaner are in leftovers.cpp.
#include "platform/files.h"

#include <windows.h>
// After windows.h, which it builds on.

#include <cstdint>
#include <cstring>

#include "platform/windows/leftovers.h"
#include "platform/windows/system_error.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take 32-bit sizes; larger data goes in pieces.
constexpr size_t kMaxChunk = size_t{1} << 30;
// Files read without a known size stop here (see readWholeFile).
constexpr size_t kUnsizedReadLimit = size_t{256} << 20;

FileError fileError(FileStep step, const std::string& path, DWORD code) {
  return FileError::of(step, path, describeSystemError(code));
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  // Takes `h` after closing what was held.
  void reset(HANDLE h) {
    close();
    h_ = h;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; returns 0 or the error of the close.
  DWORD close() {
    DWORD e = 0;
    if (valid() && !::CloseHandle(h_)) e = ::GetLastError();
    h_ = INVALID_HANDLE_VALUE;
    return e;
  }

 private:
  HANDLE h_;
};

bool isDirectory(const std::wstring& path) {
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows says "path not found" both when a directory on the way is missing
// and when one of them is a file; the second is told apart as "not a
// directory", as the other systems do.
DWORD refinePathError(const std::wstring& path, DWORD code) {
  if (code != ERROR_PATH_NOT_FOUND) return code;
  std::wstring prefix = path;
  for (;;) {
    size_t cut = prefix.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) return code;
    prefix.resize(cut);
    DWORD attrs = ::GetFileAttributesW(prefix.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) continue;
    return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? code : kErrorNotDirectory;
  }
}

bool isMissingError(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return true;
    default:
      return false;
  }
}

// Writes all of `data`; returns 0 or the error of the failed write.
DWORD writeAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(data.size() < kMaxChunk ? data.size() : kMaxChunk);
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    data.remove_prefix(written);
  }
  return 0;
}

// Writes `data` over the open handle after truncating it; devices cannot be
// truncated, which is expected and harmless.
bool writeInPlace(Handle* h, const std::string& path, std::string_view data, FileError* err) {
  DWORD failure = 0;
  if (!::SetEndOfFile(h->get())) {
    DWORD e = ::GetLastError();
    if (e != ERROR_INVALID_FUNCTION && e != ERROR_INVALID_PARAMETER && e != ERROR_INVALID_HANDLE) {
      failure = e;
    }
  }
  if (failure == 0) failure = writeAll(h->get(), data);
  if (failure != 0) {
    h->close();
    *err = fileError(FileStep::kWrite, path, failure);
    return false;
  }
  if (DWORD e = h->close(); e != 0) {
    *err = fileError(FileStep::kClose, path, e);
    return false;
  }
  return true;
}

// Writes `data` over the regular file open as `h` (named `path`) without a
// temporary file: the new bytes over the old ones (`old`, read before), then
// the length cut and the whole flushed. On a failure the old bytes are
// written back, so the file keeps its old content wherever the disk still
// takes writes.
bool overwriteInPlace(Handle* h, const std::string& path, std::string_view old,
                      std::string_view data, FileError* err) {
  auto rewrite = [&](std::string_view bytes) -> DWORD {
    LARGE_INTEGER start = {};
    if (!::SetFilePointerEx(h->get(), start, nullptr, FILE_BEGIN)) return ::GetLastError();
    if (DWORD e = writeAll(h->get(), bytes); e != 0) return e;
    if (!::SetEndOfFile(h->get())) return ::GetLastError();
    return 0;
  };
  FileStep op = FileStep::kWrite;
  DWORD failure = rewrite(data);
  if (failure == 0 && !::FlushFileBuffers(h->get())) {
    failure = ::GetLastError();
    op = FileStep::kFsync;
  }
  if (failure != 0) {
    (void)rewrite(old);
    (void)::FlushFileBuffers(h->get());
    h->close();
    *err = fileError(op, path, failure);
    return false;
  }
  if (DWORD e = h->close(); e != 0) {
    *err = fileError(FileStep::kClose, path, e);
    return false;
  }
  return true;
}

// The file a rename must replace: `path` itself, or for a symbolic link the
// file it finally points to, so that the link stays a link.
std::wstring renameTarget(HANDLE h, const std::wstring& path) {
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < final.size()) {
      final.resize(n);
      return final;
    }
    final.resize(n);
  }
}

// `path` made absolute, for the calls that want it so; `path` itself where
// that fails.
std::wstring fullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}

}  // namespace

PathStatus statusOf(const std::string& path) {
  if (path.empty()) return PathStatus::kMissing;
  std::wstring wide;
  if (!utf8ToWide(path, &wide)) return PathStatus::kMissing;  // cannot name a file
  DWORD attrs = ::GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    DWORD e = refinePathError(wide, ::GetLastError());
    return isMissingError(e) ? PathStatus::kMissing : PathStatus::kUnknown;
  }
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what counts is the file it points to.
    Handle h(::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
      return isMissingError(::GetLastError()) ? PathStatus::kMissing : PathStatus::kUnknown;
    }
  }
  return PathStatus::kExists;
}

bool readWholeFile(const std::string& path, std::string* out, FileError* err) {
  std::wstring wide;
  if (!utf8ToWide(path, &wide)) {
    *err = fileError(FileStep::kOpen, path, ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  // Backup semantics let a directory be opened, as on the other systems;
  // the read then fails with "is a directory".
  Handle h(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) {
    *err = fileError(FileStep::kOpen, path, refinePathError(wide, ::GetLastError()));
    return false;
  }
  out->clear();
  // A disk file is read to the size it had when opened; one that ends
  // before that changed while being read. Anything else (a device, a pipe)
  // is read up to kUnsizedReadLimit, so that an endless source cannot take
  // all memory.
  const bool sized = ::GetFileType(h.get()) == FILE_TYPE_DISK;
  uint64_t expected = 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h.get(), &info)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      *err = fileError(FileStep::kRead, path, kErrorIsDirectory);
      return false;
    }
    expected = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    // One byte more than the size, so that the read which finds the end
    // needs no growth.
    if (expected > 0 && expected < out->max_size()) {
      out->reserve(static_cast<size_t>(expected) + 1);
    }
  }
  size_t used = 0;
  for (;;) {
    if (!sized && used > kUnsizedReadLimit) {
      *err = fileError(FileStep::kRead, path, ERROR_FILE_TOO_LARGE);
      return false;
    }
    if (out->capacity() == used) out->reserve(used * 2 + 65536);
    out->resize(out->capacity());
    size_t room = out->size() - used;
    DWORD want = static_cast<DWORD>(room < kMaxChunk ? room : kMaxChunk);
    DWORD got = 0;
    if (!::ReadFile(h.get(), out->data() + used, want, &got, nullptr)) {
      DWORD e = ::GetLastError();
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;  // the writer is done
      out->resize(used);
      *err = fileError(FileStep::kRead, path, e);
      return false;
    }
    if (got == 0) break;
    used += got;
  }
  out->resize(used);
  if (sized && used < expected) {
    *err = FileError::of(FileStep::kRead, path, "file changed while being read");
    return false;
  }
  return true;
}

FileBytes::FileBytes(std::string bytes) : owned_(std::make_unique<std::string>(std::move(bytes))) {
  data_ = owned_->data();
  size_ = owned_->size();
}

// Files are read into a string here; raw_ is never set.
FileBytes::~FileBytes() = default;

bool readFileBytes(const std::string& path, FileBytes* out, FileError* err) {
  std::string bytes;
  if (!readWholeFile(path, &bytes, err)) return false;
  *out = FileBytes(std::move(bytes));
  return true;
}

// A replacement writes into a temporary file beside the target and renames it
// over the target at commit. Where the target is a device, or the directory
// takes no new files while the file itself is writable, the new content is
// collected in memory and written over the target at commit, so that an
// abandoned replacement leaves the target as it was in that case too.
struct FileReplacement::State {
  enum class Mode { kTemporary, kDevice, kOverwrite };
  Mode mode = Mode::kTemporary;
  std::string path;                // as the caller gave it, for error texts
  std::wstring wide;               // the path as given, in UTF-16
  std::wstring target;             // what the rename replaces
  std::wstring temp;               // the temporary file, while it exists
  Handle h{INVALID_HANDLE_VALUE};  // the target, kept open only when written in place
  Handle t{INVALID_HANDLE_VALUE};  // the temporary file
  std::string pending;             // the new content, when written in place
  bool created = false;            // the target did not exist before open()
  bool committed = false;
  bool failed = false;

  ~State() {
    if (t.valid()) {
      t.close();
      ::DeleteFileW(temp.c_str());
    }
    h.close();
    // A target that open() created and no commit filled goes again.
    if (created && !committed) ::DeleteFileW(wide.c_str());
  }

  bool fail(FileStep op, DWORD code, FileError* err) {
    failed = true;
    if (t.valid()) {
      t.close();
      ::DeleteFileW(temp.c_str());
    }
    *err = fileError(op, path, code);
    return false;
  }
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

bool FileReplacement::open(const std::string& path, FileError* err) {
  std::wstring wide;
  if (!utf8ToWide(path, &wide)) {
    *err = fileError(FileStep::kOpen, path, ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  s.wide = wide;
  // Opened for writing without truncation (created when missing, and
  // removed again if the replacement fails), so that a file that cannot be
  // written, a read-only one included, is reported here and left as it was.
  s.h.reset(::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!s.h.valid()) {
    DWORD e = ::GetLastError();
    if (e == ERROR_ACCESS_DENIED && isDirectory(wide)) e = kErrorIsDirectory;
    *err = fileError(FileStep::kOpen, path, refinePathError(wide, e));
    state_.reset();
    return false;
  }
  s.created = ::GetLastError() != ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(s.h.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(s.h.get(), &info)) {
    s.mode = State::Mode::kDevice;  // a device (NUL, CON, a pipe): written in place
    return true;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    // Windows refuses to open such a file for writing; checked here as well
    // because an administrator (or an emulation running as root) may get
    // the handle anyway, and the rename would bypass the attribute.
    *err = fileError(FileStep::kOpen, path, ERROR_ACCESS_DENIED);
    state_.reset();
    return false;
  }
  s.target = renameTarget(s.h.get(), wide);
  // The new file carries the old one's attributes (hidden, system, ...).
  DWORD keep =
      info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  DWORD tempError = 0;
  s.t.reset(
      windows::createTemporary(s.target, keep != 0 ? keep : FILE_ATTRIBUTE_NORMAL, &s.temp, &tempError));
  if (!s.t.valid()) {
    // A directory that takes no new files while the file is writable: the
    // file is written over at commit. Any other failure changes nothing.
    if (tempError == ERROR_ACCESS_DENIED) {
      s.mode = State::Mode::kOverwrite;
      return true;
    }
    *err = fileError(FileStep::kOpen, path, tempError);
    state_.reset();
    return false;
  }
  // The rename cannot replace a file that is still open.
  s.h.close();
  return true;
}

bool FileReplacement::write(std::string_view data, FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  if (s.mode != State::Mode::kTemporary) {
    s.pending.append(data);
    return true;
  }
  if (DWORD e = writeAll(s.t.get(), data); e != 0) return s.fail(FileStep::kWrite, e, err);
  return true;
}

bool FileReplacement::commit(FileError* err) {
  State& s = *state_;
  if (s.failed) return false;
  s.failed = true;  // a replacement commits once
  if (s.mode == State::Mode::kDevice) {
    s.committed = writeInPlace(&s.h, s.path, s.pending, err);
    return s.committed;
  }
  if (s.mode == State::Mode::kOverwrite) {
    std::string old;
    if (!readWholeFile(s.path, &old, err)) return false;
    s.committed = overwriteInPlace(&s.h, s.path, old, s.pending, err);
    return s.committed;
  }
  if (!::FlushFileBuffers(s.t.get())) return s.fail(FileStep::kFsync, ::GetLastError(), err);
  // Both calls below open the temporary file themselves, so it is closed
  // first. Until they have it, another run's cleaner could remove it: the
  // call then fails (ERROR_FILE_NOT_FOUND), which is reported, and the old
  // file stays as it was.
  if (DWORD e = s.t.close(); e != 0) {
    ::DeleteFileW(s.temp.c_str());
    *err = fileError(FileStep::kClose, s.path, e);
    return false;
  }
  if (s.created) {
    // Nothing to keep. Write-through: the rename is on disk when the call
    // returns.
    if (!::MoveFileExW(s.temp.c_str(), s.target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DWORD e = ::GetLastError();
      ::DeleteFileW(s.temp.c_str());
      *err = fileError(FileStep::kRename, s.path, e);
      return false;
    }
    s.committed = true;
    return true;
  }
  // An existing file is replaced by ReplaceFileW, which gives the new file
  // the old one's security descriptor, attributes, creation time and
  // streams.
  if (::ReplaceFileW(fullPath(s.target).c_str(), fullPath(s.temp).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
    s.committed = true;
    return true;
  }
  DWORD e = ::GetLastError();
  if (e == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
      ::MoveFileExW(s.temp.c_str(), s.target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The old file was removed but the new one not renamed: it is put in
    // place here, so the file holds its new content; still reported.
    s.committed = true;
    *err = fileError(FileStep::kRename, s.path, e);
    err->replaced = true;
    return false;
  }
  ::DeleteFileW(s.temp.c_str());
  *err = fileError(FileStep::kRename, s.path, e);
  return false;
}

bool removeLeftovers(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !utf8ToWide(path, &wide)) return false;
  Handle h(::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  windows::removeLeftoversOf(h.valid() ? renameTarget(h.get(), wide) : wide);
  return false;  // this layer writes no journal
}

}  // namespace platform
