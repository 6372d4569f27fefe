// File access for the whole tool. Nothing outside src/platform/ touches the
// file system, so a build for another system replaces only this layer.
//
// Error texts follow one form: the operation word ("open", "read", "write" or
// "close"), a blank, the path exactly as the caller gave it, ": " and the
// system's description of the failure, e.g. "open x.json: No such file or
// directory".
#ifndef QBS_PLATFORM_FILES_H_
#define QBS_PLATFORM_FILES_H_

#include <cstddef>
#include <memory>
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

// The whole content of a file, held in memory while the object lives. The
// bytes stay at one address from reading to destruction, moves included, so
// views into them stay valid.
class FileBytes {
 public:
  FileBytes() = default;
  // Holds `bytes` (for content that did not come from a file).
  explicit FileBytes(std::string bytes);
  FileBytes(FileBytes&& other) noexcept { swap(other); }
  FileBytes& operator=(FileBytes&& other) noexcept {
    FileBytes old(std::move(*this));
    swap(other);
    return *this;
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  friend bool readFileBytes(const std::string& path, FileBytes* out, std::string* err);
  void swap(FileBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
    std::swap(mapped_, other.mapped_);
  }

  const char* data_ = "";
  size_t size_ = 0;
  std::unique_ptr<std::string> owned_;  // the bytes, when they were read
  void* mapped_ = nullptr;              // the mapping, when the file is mapped
};

// Reads the whole file at `path` into `*out`, with the errors of
// readWholeFile. A large regular file may be mapped instead of copied, which
// spares copying it and the fresh memory a copy needs; it is then assumed
// not to shrink while `*out` lives.
bool readFileBytes(const std::string& path, FileBytes* out, std::string* err);

// A new content for a file, written a piece at a time and put in place by
// commit() with the safety of replaceFileContents below. Until commit()
// succeeds the file keeps its old content; a replacement destroyed without
// a successful commit() leaves nothing behind.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Step 1 below; on failure sets `*err` ("open PATH: ...").
  bool open(const std::string& path, std::string* err);
  // Adds `data` to the new content. On failure sets `*err` ("write PATH:
  // ...") and the replacement can only be abandoned.
  bool write(std::string_view data, std::string* err);
  // Flushes the new content to disk and puts it in place of the old.
  bool commit(std::string* err);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
bool replaceFileContents(const std::string& path, std::string_view data, std::string* err);

}  // namespace platform

#endif  // QBS_PLATFORM_FILES_H_
