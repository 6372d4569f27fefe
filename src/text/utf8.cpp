/*
 * Answers ASCII directly and finds other code points by binary search in a table of ranges.
 */
#include "text/utf8.h"

#include <algorithm>
#include <iterator>

namespace text {
namespace {

struct Range {
  char32_t first, last;
};

// Must be sorted and free of overlaps, since the search checks just one range.
constexpr Range kPrintable[] = {
#include "text/printable_table.inc"
};

}  // namespace

bool isPrintable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  auto it = std::upper_bound(std::begin(kPrintable), std::end(kPrintable), cp,
                             [](char32_t c, const Range& r) { return c < r.first; });
  if (it == std::begin(kPrintable)) return false;
  --it;
  return cp <= it->last;
}

}  // namespace text
