// File access for the whole tool. Nothing outside src/platform/ touches the
// file system, so a build for another system replaces only this layer.
//
// A failure is a FileError: the step that failed, as a value, and the text
// the user sees. The text has one form: the step's word ("open", "read",
// "write" or "close", and for the steps of a replacement "fsync", "chmod",
// "chown", "getxattr", "setxattr" or "rename"), a blank, the path exactly as the caller gave it, ": "
// and the system's description of the failure, e.g. "open x.json: No such
// file or directory".
#ifndef QBS_PLATFORM_FILES_H_
#define QBS_PLATFORM_FILES_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The step of a file operation that failed.
enum class FileStep {
  kOpen, kRead, kWrite, kClose, kFsync, kChmod, kChown, kGetXattr, kSetXattr, kRename
};

// The word that names `step` in error texts ("open", "read", ...).
std::string_view stepWord(FileStep step);

struct FileError {
  FileStep step = FileStep::kOpen;
  std::string text;  // "WORD PATH: DESCRIPTION", as the user sees it
  // True when the file holds its new content in spite of the failure: the
  // rename put it in place but the directory could not be flushed after it
  // (step kFsync, e.g. "fsync package.json: Input/output error"), so the new
  // content may not survive a power loss. The caller reports the error and
  // counts the file as written. On Windows the same holds where
  // ReplaceFileW removed the old file but could not rename the new one and
  // the new one was put in place after all (step kRename). False for every
  // other failure, after which the file holds its old content.
  bool replaced = false;

  static FileError of(FileStep step, std::string_view path, std::string_view description);
};

enum class PathStatus {
  kExists,   // something is there (a file, a directory, a device ...)
  kMissing,  // nothing is there; the empty path and a dangling link count too
  kUnknown,  // the query failed for another reason (e.g. no permission)
};

// Status of `path`, following symbolic links.
PathStatus statusOf(const std::string& path);

// Reads the whole file at `path` into `*out`. On failure returns false and
// sets `*err` (step open or read); `*out` is then
// unspecified. Opening a directory succeeds and the read fails with
// "read PATH: Is a directory". A regular file that ends before the size it
// had when opened gives "read PATH: file changed while being read"; a file
// of unknown size (a device, a FIFO) is read up to 256 MiB, past which the
// read fails with "read PATH: File too large".
bool readWholeFile(const std::string& path, std::string* out, FileError* err);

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
  // The same bytes, for a reader that rewrites them where they stand (the
  // JSON reader decodes texts in place). Null when there are none.
  char* writableData() {
    if (raw_ != nullptr) return raw_;
    return owned_ != nullptr ? owned_->data() : nullptr;
  }

 private:
  friend bool readFileBytes(const std::string& path, FileBytes* out, FileError* err);
  void swap(FileBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(owned_, other.owned_);
    std::swap(raw_, other.raw_);
  }

  const char* data_ = "";
  size_t size_ = 0;
  std::unique_ptr<std::string> owned_;  // the bytes, when they were read
  char* raw_ = nullptr;                 // the bytes, when read by readFileBytes
};

// Reads the whole file at `path` into `*out`, with the errors of
// readWholeFile, into memory that is not cleared first (the read fills it).
bool readFileBytes(const std::string& path, FileBytes* out, FileError* err);

// A new content for a file, written a piece at a time and put in place by
// commit(). Until commit() succeeds the file keeps its old content (see
// FileError::replaced for the one failure after which it does not); a
// writer destroyed without a successful commit() leaves nothing behind.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Adds `data` to the new content. On failure sets `*err` (step write, or
  // fsync where writing back what came so far failed) and the writer can
  // only be abandoned.
  virtual bool write(std::string_view data, FileError* err) = 0;
  // Flushes the new content to disk and puts it in place of the old.
  virtual bool commit(FileError* err) = 0;
};

// The system's FileWriter, with the steps below. While it replaces a
// regular file (from open() to its end) SIGINT, SIGTERM, SIGHUP and SIGQUIT
// are held back and act right after it (POSIX).
//  1. The path is opened for writing without truncation (created with
//     permission 0666 less the umask when missing, also where a dangling
//     link points, and removed again if the replacement fails), so a file
//     that cannot be written gives "open PATH: ..." and is left as it was.
//  2. For a regular file with one link (symbolic links are followed, each
//     read relative to its own directory, at most 40, and stay links) the
//     data goes to a temporary file beside it (named as posix/leftovers.h
//     says) and locked while it lives. It gets the file's owner and group
//     (the group alone where the owner may not be given), every extended
//     attribute (ACLs included) and then the mode, is flushed to disk and
//     renamed over the file; then the directory is flushed. Any failure on
//     the way (an attribute that cannot be copied included) removes the
//     temporary file and leaves the old content whole.
//  3. The file is written in place, with a rollback journal (posix/
//     in_place_write.h), where the directory takes no new files (EACCES,
//     EPERM, EROFS) or the rename is refused (EBUSY, EPERM, EACCES, EXDEV),
//     where the file has more than one link, and where a link cannot be
//     followed to a name (a loop, a link into /proc to a deleted file). Any
//     other failure to make the temporary file is reported ("open PATH:
//     ...") and changes nothing.
//  4. A target that is not a regular file (a device, a FIFO) is written in
//     place.
// Interrupted calls are tried again. Errors name the path as given, never
// the temporary file.
class FileReplacement final : public FileWriter {
 public:
  FileReplacement();
  ~FileReplacement() override;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Step 1 above; on failure sets `*err` (step open).
  bool open(const std::string& path, FileError* err);
  bool write(std::string_view data, FileError* err) override;
  bool commit(FileError* err) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Cleans up after runs killed while replacing `path`: puts back the old
// content of an in-place write they left unfinished (true when it did; the
// caller says so), and removes the temporary files they left beside it. A
// temporary file or journal that a live run holds is locked by it and stays.
bool removeLeftovers(const std::string& path);

}  // namespace platform

#endif  // QBS_PLATFORM_FILES_H_
