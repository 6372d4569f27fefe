// Cutting a text file into lines, shared by the line-oriented target writers.
// Two ways of cutting, because the writers keep different things:
//  - LineReader reads a script line by line and drops the line ends (LF, or
//    CR LF), as the installer-script writer does before it writes every line
//    back with its own CR LF.
//  - countPieces / replacePiece cut at LF bytes only and keep everything else,
//    CR included, so that a text file comes back byte for byte except for the
//    one replaced piece.
// Nothing here copies lines: lines and pieces are views into, or offsets in,
// the caller's text.
#ifndef QBS_TARGETS_LINES_H_
#define QBS_TARGETS_LINES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lines {

// Reads `text` one line at a time. A line ends at an LF byte; one CR directly
// before that LF is dropped with it, any other CR stays in the line. The text
// after the last LF is a last line when it is not empty (one CR at its end is
// dropped too). An empty text has no lines; a text of one LF has one empty
// line. The views point into `text`, which must outlive them.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // Stores the next line in `*line` and returns true, or returns false when
  // every line has been read. Inline: it runs once per line of large files.
  bool next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const size_t left = text_.size() - pos_;
    const void* lf = std::memchr(start, '\n', left);
    size_t len = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : left;
    pos_ += lf ? len + 1 : len;
    if (len > 0 && start[len - 1] == '\r') --len;
    *line = std::string_view(start, len);
    return true;
  }

  // Offset in the text where the next line begins (the text's size once
  // every line has been read).
  size_t position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The pieces of a text are its bytes cut at every LF; the LF bytes belong to
// no piece. A text with n LF bytes has n + 1 pieces (an empty text has one
// empty piece; a text ending in LF has an empty last piece).
// Counted without cutting, so it is cheap on large texts.
int64_t countPieces(std::string_view text);

// Replaces the piece numbered `index` (from 0) in `*text` by `replacement`,
// keeping every other byte. A UTF-8 byte-order mark at the start is not part
// of the first piece: it stays in front of the replacement. Returns false, leaving `*text` unchanged, when
// `index` is negative or not less than the number of pieces. The replacement
// is made in place when it fits the string's capacity, so a large text is
// not held twice.
bool replacePiece(std::string* text, int64_t index, std::string_view replacement);

// Converts a line index written as an optional "+" or "-" and one or more
// decimal digits, and nothing else. On failure returns false and sets `*err`
// to "ParseInt: parsing " + the text in double quotes with escapes + ": "
// and "invalid syntax", or "value out of range" for a well-formed number
// beyond the signed 64-bit range.
bool parseLineIndex(std::string_view text, int64_t* value, std::string* err);

}  // namespace lines

#endif  // QBS_TARGETS_LINES_H_
