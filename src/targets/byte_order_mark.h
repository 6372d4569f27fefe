// The UTF-8 byte-order mark as a file's encoding signature.
//
// Editors on Windows put the three bytes EF BB BF in front of many text files
// (Visual Studio does so for every project file it writes). For project
// files, installer scripts and text files the mark is not content: the
// writers set it aside, work on the bytes after it, and put it back as the
// first three bytes of the result. JSON files do not use this: there a mark
// is a syntax error.
#ifndef QBS_TARGETS_BYTE_ORDER_MARK_H_
#define QBS_TARGETS_BYTE_ORDER_MARK_H_

#include <cstddef>
#include <string_view>

namespace targets {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The size of the mark at the start of `text`: 3, or 0 when there is none.
inline size_t byteOrderMarkSize(std::string_view text) {
  return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark ? kUtf8ByteOrderMark.size()
                                                                         : 0;
}

}  // namespace targets

#endif  // QBS_TARGETS_BYTE_ORDER_MARK_H_
