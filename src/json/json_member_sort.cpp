#include "json/json_member_sort.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace json {
namespace {

// Up to this many members, an object out of order is sorted by insertion.
constexpr size_t kInsertionMax = 32;

// Keys compared by byte value; most keys of one object differ in their
// first byte, which spares the call of a full comparison.
int compareKeys(std::string_view x, std::string_view y) {
  if (!x.empty() && !y.empty() && x[0] != y[0]) {
    return static_cast<uint8_t>(x[0]) < static_cast<uint8_t>(y[0]) ? -1 : 1;
  }
  return x.compare(y);
}

}  // namespace

size_t sortMembers(const Document& doc, Member* first, size_t n) {
  if (n < 2) return n;
  // Each pass below reads every key once where it can, carrying the key of
  // the member it compares with.
  size_t i = 1;
  std::string_view previous = doc.key(first[0]);
  for (; i < n; ++i) {
    std::string_view key = doc.key(first[i]);
    if (compareKeys(previous, key) >= 0) break;
    previous = key;
  }
  if (i >= n) return n;  // already in order, no key repeated
  if (n > kInsertionMax) {
    // A merge sort: stable, as the last member of a key must stay last.
    std::stable_sort(first, first + n, [&doc](const Member& a, const Member& b) {
      return compareKeys(doc.key(a), doc.key(b)) < 0;
    });
  } else {
    // Insertion sort from the first member out of order: stable, and cheap
    // for the few members of an ordinary object.
    for (; i < n; ++i) {
      Member m = first[i];
      std::string_view key = doc.key(m);
      size_t j = i;
      while (j > 0 && compareKeys(doc.key(first[j - 1]), key) > 0) {
        first[j] = first[j - 1];
        --j;
      }
      first[j] = m;
    }
  }
  size_t kept = 0;
  std::string_view key = doc.key(first[0]);
  for (size_t k = 0; k < n; ++k) {
    std::string_view next = k + 1 < n ? doc.key(first[k + 1]) : std::string_view();
    // A later member with the same key wins.
    if (k + 1 == n || compareKeys(key, next) != 0) first[kept++] = first[k];
    key = next;
  }
  return kept;
}

}  // namespace json
