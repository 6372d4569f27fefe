// Simple Unicode case folding: every character maps to at most one other
// character (Σ, σ and ς all fold to σ; K, k and the Kelvin sign to k), so
// texts can be compared without regard to letter case, character by
// character and without allocating. The mapping table is generated from the
// Unicode character database by tools/gen_case_fold.py.
#ifndef QBS_TEXT_CASE_FOLD_H_
#define QBS_TEXT_CASE_FOLD_H_

#include <string_view>

namespace text {

// The simple case folding of `c`, or `c` itself when it has none (also for
// values outside Unicode).
char32_t simpleFold(char32_t c);

// True when `a` and `b` have the same number of characters and each pair
// folds to the same character. Both are read as UTF-8; a byte that is not
// part of valid UTF-8 matches only the very same byte.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace text

#endif  // QBS_TEXT_CASE_FOLD_H_
