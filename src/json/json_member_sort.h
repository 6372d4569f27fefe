// Member order of a JSON object: ascending byte order of the keys, each key
// once (the last member with a key wins). The reader puts every object in
// this order as it closes, which makes lookup a binary search and lets the
// writer write members as they stand.
#ifndef QBS_JSON_JSON_MEMBER_SORT_H_
#define QBS_JSON_JSON_MEMBER_SORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/large_vector.h"

namespace json {

class MemberSorter {
 public:
  // Objects of `packedFrom` members or more that are out of order are
  // sorted by packed key words (see sortLarge()); smaller ones by comparing
  // their keys: by insertion up to kInsertionMax members, else by a merge
  // sort. Every way gives the same order.
  explicit MemberSorter(size_t packedFrom) : packedFrom_(packedFrom) {}

  // Orders the `n` members at `first`, whose keys are texts of `doc`, drops
  // every member whose key occurs again later (the last one wins) and
  // appends the members kept, in order, to `store`. Returns their number.
  // `first` may be reordered. Scratch memory is kept for the next call.
  size_t sort(const Document& doc, Member* first, size_t n, support::ChunkedArray<Member>* store);

 private:
  size_t sortLarge(const Document& doc, const Member* first, size_t n,
                   support::ChunkedArray<Member>* store);

  static constexpr size_t kInsertionMax = 32;
  static constexpr size_t kPrefixWords = 3;
  static constexpr size_t kPrefixBytes = kPrefixWords * 8;
  // SortEntry::order: bits 0-54 the member's position in document order,
  // bit 55 set for a member dropped for a later one with its key, bits 56-63
  // how many key bytes the words hold (kGoesOn for more than they can).
  static constexpr uint64_t kIndexMask = (uint64_t{1} << 55) - 1;
  static constexpr uint64_t kDropped = uint64_t{1} << 55;
  static constexpr unsigned kHeldShift = 56;
  static constexpr uint64_t kGoesOn = kPrefixBytes + 1;
  struct SortEntry {
    // Key bytes from the run's depth on, big-endian, zero past the key's end.
    uint64_t words[kPrefixWords];
    uint64_t order;
  };
  struct KeyRef {
    size_t offset;  // in packedKeys_
    size_t length;
  };
  const size_t packedFrom_;
  support::LargeVector<SortEntry> entries_;
  support::LargeVector<KeyRef> keys_;  // by position in document order
  support::LargeVector<char> packedKeys_;
};

}  // namespace json

#endif  // QBS_JSON_JSON_MEMBER_SORT_H_
