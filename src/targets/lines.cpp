#include "targets/lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/memory.h"
#include "targets/byte_order_mark.h"
#include "text/quote.h"

namespace lines {

namespace {

// Byte offset where the piece numbered `index` begins, or npos when the
// text has no such piece. `index` must not be negative. The first piece
// begins after a byte-order mark.
size_t pieceStart(std::string_view text, int64_t index) {
  size_t pos = targets::byteOrderMarkSize(text);
  for (int64_t k = 0; k < index; ++k) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (lf == nullptr) return std::string_view::npos;
    pos = static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  }
  return pos;
}

}  // namespace

int64_t countPieces(std::string_view text) {
  // Counted in blocks of 255 bytes with a one-byte counter, a loop the
  // compiler turns into wide compares: several times faster than finding
  // the LF bytes one by one in a text of short lines.
  int64_t count = 1;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t blockEnd = std::min(text.size(), i + 255);
    uint8_t inBlock = 0;
    for (; i < blockEnd; ++i) inBlock = static_cast<uint8_t>(inBlock + (p[i] == '\n'));
    count += inBlock;
  }
  return count;
}

bool replacePiece(std::string* text, int64_t index, std::string_view replacement) {
  if (index < 0) return false;
  const size_t begin = pieceStart(*text, index);
  if (begin == std::string_view::npos) return false;
  const size_t lf = text->find('\n', begin);
  const size_t end = lf == std::string::npos ? text->size() : lf;
  const size_t newSize = text->size() - (end - begin) + replacement.size();
  if (newSize <= text->capacity()) {
    text->replace(begin, end - begin, replacement);
    return true;
  }
  // Growing past the capacity would let the string double; build the result
  // at its exact size instead.
  std::string out;
  out.reserve(newSize);
  platform::preferLargePages(out.data(), out.capacity());
  out.append(*text, 0, begin);
  out.append(replacement);
  out.append(*text, end, std::string::npos);
  text->swap(out);
  return true;
}

bool parseLineIndex(std::string_view text, int64_t* value, std::string* err) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool wellFormed = i < text.size();
  for (size_t k = i; k < text.size() && wellFormed; ++k) {
    wellFormed = text[k] >= '0' && text[k] <= '9';
  }
  if (!wellFormed) {
    *err = "ParseInt: parsing " + quoteText(text) + ": invalid syntax";
    return false;
  }
  // Accumulate as a negative number, whose range is one larger.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t acc = 0;
  for (; i < text.size(); ++i) {
    const int digit = text[i] - '0';
    if (acc < (kMin + digit) / 10) {
      *err = "ParseInt: parsing " + quoteText(text) + ": value out of range";
      return false;
    }
    acc = acc * 10 - digit;
  }
  if (!negative && acc == kMin) {
    *err = "ParseInt: parsing " + quoteText(text) + ": value out of range";
    return false;
  }
  *value = negative ? acc : -acc;
  return true;
}

}  // namespace lines
