// The size from which the JSON reader sorts an object's members by packed
// key words instead of comparing the keys where they lie in the input. Both
// give the same order; the packed sort is only faster for objects of
// thousands of members (a lock file's `packages`). Tests and the fuzz
// target set the size to 0, so that small inputs take the packed sort, and
// compare its bytes with the comparison sort's.
#ifndef QBS_JSON_JSON_LARGE_FILE_H_
#define QBS_JSON_JSON_LARGE_FILE_H_

#include <cstddef>
#include <limits>

namespace json {

struct LargeFileOptions {
  // A size no object reaches: the packed sort is never taken.
  static constexpr size_t kNever = std::numeric_limits<size_t>::max();

  // An object of sortPackedFrom members or more (out of order) is sorted by
  // key words packed side by side; a smaller one by comparing its keys
  // (insertion sort for a few members, a merge sort for more).
  size_t sortPackedFrom = 33;

  // The plain path alone: every object sorted by comparing its keys.
  static LargeFileOptions simple() {
    LargeFileOptions o;
    o.sortPackedFrom = kNever;
    return o;
  }
  // The packed sort for every object out of order.
  static LargeFileOptions always() {
    LargeFileOptions o;
    o.sortPackedFrom = 0;
    return o;
  }
};

}  // namespace json

#endif  // QBS_JSON_JSON_LARGE_FILE_H_
