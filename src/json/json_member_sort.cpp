#include "json/json_member_sort.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace json {
namespace {

// Up to this many members, an object out of order is sorted by insertion.
constexpr size_t kInsertionMax = 32;

}  // namespace

size_t sortMembers(const Document& doc, Member* first, size_t n) {
  // Keys compared by byte value; most keys of one object differ in their
  // first byte, which spares the call of a full comparison.
  auto compare = [&doc](const Member& a, const Member& b) {
    std::string_view x = doc.key(a);
    std::string_view y = doc.key(b);
    if (!x.empty() && !y.empty() && x[0] != y[0]) {
      return static_cast<uint8_t>(x[0]) < static_cast<uint8_t>(y[0]) ? -1 : 1;
    }
    return x.compare(y);
  };
  size_t i = 1;
  while (i < n && compare(first[i - 1], first[i]) < 0) ++i;
  if (i >= n) return n;  // already in order, no key repeated
  if (n > kInsertionMax) {
    // A merge sort: stable, as the last member of a key must stay last.
    std::stable_sort(first, first + n,
                     [&compare](const Member& a, const Member& b) { return compare(a, b) < 0; });
  } else {
    // Insertion sort from the first member out of order: stable, and cheap
    // for the few members of an ordinary object.
    for (; i < n; ++i) {
      Member m = first[i];
      size_t j = i;
      while (j > 0 && compare(first[j - 1], m) > 0) {
        first[j] = first[j - 1];
        --j;
      }
      first[j] = m;
    }
  }
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k + 1 < n && compare(first[k], first[k + 1]) == 0) continue;  // a later one wins
    first[kept++] = first[k];
  }
  return kept;
}

}  // namespace json
