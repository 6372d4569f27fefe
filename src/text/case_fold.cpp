#include "text/case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/utf8.h"

namespace text {
namespace {

// A run of code points that fold by the same offset: every c in
// [first, last] with (c - first) % stride == 0 folds to c + delta.
struct FoldRun {
  uint32_t first;
  uint32_t last;
  int32_t delta;
  uint32_t stride;
};

constexpr FoldRun kFoldRuns[] = {
#include "text/case_fold_table.inc"
};

// Decodes the character at s[i] into *cp and returns its length. A byte that
// is not valid UTF-8 is a character of its own, given a value outside
// Unicode so that it equals only the very same byte.
inline size_t nextChar(std::string_view s, size_t i, char32_t* cp) {
  const size_t len = decodeUtf8(s, i, cp);
  if (len != 0) return len;
  *cp = 0x110000 + static_cast<unsigned char>(s[i]);
  return 1;
}

inline char32_t foldAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

char32_t simpleFold(char32_t c) {
  if (c < 0x80) return foldAscii(c);
  // The last run whose first code point is not above c.
  const FoldRun* run =
      std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), static_cast<uint32_t>(c),
                       [](uint32_t v, const FoldRun& r) { return v < r.first; });
  if (run == std::begin(kFoldRuns)) return c;
  --run;
  if (c > run->last || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + run->delta);
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[j]);
    if ((x | y) < 0x80) {
      // Both ASCII: the common case, no table lookup.
      if (foldAscii(x) != foldAscii(y)) return false;
      ++i;
      ++j;
      continue;
    }
    char32_t ca;
    char32_t cb;
    i += nextChar(a, i, &ca);
    j += nextChar(b, j, &cb);
    if (ca != cb && simpleFold(ca) != simpleFold(cb)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace text
