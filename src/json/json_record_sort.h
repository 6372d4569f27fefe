// The records by which the members of a large JSON object are ordered, and
// their sort. A pure algorithm on an array of records; json_member_sort
// fills them from the keys and moves the members by them.
#ifndef QBS_JSON_JSON_RECORD_SORT_H_
#define QBS_JSON_JSON_RECORD_SORT_H_

#include <cstddef>
#include <cstdint>

namespace json {

// A large object is sorted by eight key bytes at a time, as integers, never
// by comparing whole keys: the keys of a large object often share a long
// beginning ("node_modules/..."), which a full comparison would read again
// at every step, from keys scattered over the whole input.
//
// One record per member: `digit` holds the key's bytes [depth, depth + 8),
// the first in the highest byte, padded with zero bytes past the key's end;
// `rest` holds how many of the key's bytes remain from `depth` on (capped at
// 9, meaning "more than eight") above the member's index. Records of keys
// equal up to `depth` order as their keys do when compared by (digit, rest):
// a key that ends first has the smaller digit or, where the padding hides
// the end, the smaller count. Equal digits with a count of 8 or less mean
// equal keys, which then keep their input order by index; equal digits with
// the count 9 mean the keys are equal so far and the group is sorted again,
// eight bytes further on. The top bit of `rest` marks a member whose key a
// later member repeats: it is left out of the result.
struct SortRecord {
  uint64_t digit;
  uint64_t rest;
};

inline constexpr unsigned kCountShift = 56;
inline constexpr uint64_t kIndexMask = (uint64_t{1} << kCountShift) - 1;
inline constexpr uint64_t kMore = 9;                     // more than eight bytes remain
inline constexpr uint64_t kDropped = uint64_t{1} << 63;  // a later member has this key
inline constexpr uint64_t kCountMask = uint64_t{0xF} << kCountShift;

inline uint64_t remainingCount(const SortRecord& r) { return (r.rest & kCountMask) >> kCountShift; }

// Whether `a` orders before `b`: by digit, then count, then index, compared
// as one integer of 128 bits (which every 64-bit target of GCC has).
inline bool recordLess(const SortRecord& a, const SortRecord& b) {
  __extension__ typedef unsigned __int128 U128;
  return ((U128{a.digit} << 64) | a.rest) < ((U128{b.digit} << 64) | b.rest);
}

// Sorts the `n` items at `r` by insertion, `less` telling their order: for
// the short runs of the sorts of members, where nothing is quicker.
template <typename T, typename Less>
inline void insertionSort(T* r, size_t n, Less less) {
  for (size_t i = 1; i < n; ++i) {
    T x = r[i];
    size_t j = i;
    while (j > 0 && less(x, r[j - 1])) {
      r[j] = r[j - 1];
      --j;
    }
    r[j] = x;
  }
}

// Sorts the `n` records at `r` in place, none of them marked kDropped, with
// no memory beyond about 20 KiB of stack: by digit and count; records of
// equal digits and counts in any order if the count is kMore (their keys are
// sorted again further on), else by index (their keys are equal).
void sortRecords(SortRecord* r, size_t n);

}  // namespace json

#endif  // QBS_JSON_JSON_RECORD_SORT_H_
