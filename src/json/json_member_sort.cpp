#include "json/json_member_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/large_vector.h"

namespace json {
namespace {

// Up to this many members, an object out of order is sorted by insertion.
constexpr size_t kInsertionMax = 32;

// Keys compared by byte value, for the check that a large object is in
// order already; most neighbours differ in their first byte, which spares
// the call of a full comparison.
int compareKeys(std::string_view x, std::string_view y) {
  if (!x.empty() && !y.empty() && x[0] != y[0]) {
    return static_cast<uint8_t>(x[0]) < static_cast<uint8_t>(y[0]) ? -1 : 1;
  }
  return x.compare(y);
}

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

constexpr unsigned kCountShift = 56;
constexpr uint64_t kIndexMask = (uint64_t{1} << kCountShift) - 1;
constexpr uint64_t kMore = 9;                     // more than eight bytes remain
constexpr uint64_t kDropped = uint64_t{1} << 63;  // a later member has this key
constexpr uint64_t kCountMask = uint64_t{0xF} << kCountShift;

// How many records ahead the keys are fetched.
constexpr size_t kAhead = 8;

uint64_t remainingCount(const SortRecord& r) { return (r.rest & kCountMask) >> kCountShift; }

// The eight bytes at `p` as an integer, the first in the highest byte.
uint64_t loadBigEndian(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__)
    w = __builtin_bswap64(w);
#else
    uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((w >> (8 * i)) & 0xFF);
    w = swapped;
#endif
  }
  return w;
}

// How far the bytes of the key of `m` may be read past its end: to the end
// of the input for a key inside it.
inline const char* keyReadableEnd(const Document& doc, const Member& m) {
  return doc.readableEnd(doc.keyText(m));
}

// Fills `r` for the key of the member `m` of `doc` at `depth` (at most the
// key's length), keeping its index.
inline void setDigit(const Document& doc, const Member& m, size_t depth, SortRecord* r) {
  std::string_view text = doc.key(m);
  size_t left = text.size() - depth;
  size_t take = left < 8 ? left : 8;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data() + depth);
  uint64_t digit = 0;
  if (keyReadableEnd(doc, m) - reinterpret_cast<const char*>(p) >= 8) {
    // One load; the bytes past the key's end are cleared.
    digit = loadBigEndian(p);
    if (take < 8) digit &= ~(~uint64_t{0} >> (8 * take));
  } else {
    for (size_t i = 0; i < take; ++i) digit |= uint64_t{p[i]} << (56 - 8 * i);
  }
  uint64_t count = left > 8 ? kMore : left;
  r->digit = digit;
  r->rest = (r->rest & kIndexMask) | (count << kCountShift);
}

bool recordLess(const SortRecord& a, const SortRecord& b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 U128;
  return ((U128{a.digit} << 64) | a.rest) < ((U128{b.digit} << 64) | b.rest);
#else
  return a.digit != b.digit ? a.digit < b.digit : a.rest < b.rest;
#endif
}

// Moves each member at `first` to the place `where[i].digit` gives for the
// member at index i (kGone: the member is dropped), using no memory beyond
// the marks left in `where`. A member is carried to its place, and the one
// found there on to its own, until a place is reached whose member is dropped
// or already moved; started from every member not yet moved, every member is
// moved once.
constexpr uint64_t kGone = ~uint64_t{0};
constexpr uint64_t kMoved = kGone - 1;

void moveToPlaces(Member* first, size_t n, SortRecord* where) {
  for (size_t i = 0; i < n; ++i) {
    if (where[i].digit == kMoved) continue;
    Member carried = first[i];
    uint64_t to = where[i].digit;
    where[i].digit = kMoved;
    while (to != kGone && to != kMoved) {
      Member displaced = first[to];
      first[to] = carried;
      uint64_t next = where[to].digit;
      where[to].digit = kMoved;
      carried = displaced;
      to = next;
    }
  }
}

// Orders the `n` members at `first` (n > kInsertionMax) in place; see
// sortMembers.
size_t sortLarge(const Document& doc, Member* first, size_t n) {
  support::LargeVector<SortRecord> records(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(doc.key(first[i + kAhead]).data());
    records[i].rest = i;
    setDigit(doc, first[i], 0, &records[i]);
  }
  // The groups still to sort: [begin, end) of `records`, equal in their
  // keys' first `depth` bytes. Each group comes from a larger one, so there
  // are never more than n of them waiting.
  struct Group {
    size_t begin;
    size_t end;
    size_t depth;
  };
  std::vector<Group> groups{Group{0, n, 0}};
  while (!groups.empty()) {
    Group g = groups.back();
    groups.pop_back();
    SortRecord* r = records.data();
    if (g.depth > 0) {
      for (size_t i = g.begin; i < g.end; ++i) {
        if (i + 2 * kAhead < g.end) __builtin_prefetch(&first[r[i + 2 * kAhead].rest & kIndexMask]);
        if (i + kAhead < g.end) {
          __builtin_prefetch(doc.key(first[r[i + kAhead].rest & kIndexMask]).data() + g.depth);
        }
        setDigit(doc, first[r[i].rest & kIndexMask], g.depth, &r[i]);
      }
    }
    // Often already in order: a key that comes first and then keys alike in
    // their first bytes, in input order.
    if (!std::is_sorted(r + g.begin, r + g.end, recordLess))
      std::sort(r + g.begin, r + g.end, recordLess);
    for (size_t i = g.begin; i < g.end;) {
      size_t j = i + 1;
      if (remainingCount(r[i]) == kMore) {
        while (j < g.end && r[j].digit == r[i].digit) ++j;  // all with the count 9
        if (j - i > 1) groups.push_back(Group{i, j, g.depth + 8});
      } else {
        // Equal keys lie together in input order; all but the last go.
        while (j < g.end && r[j].digit == r[i].digit &&
               remainingCount(r[j]) == remainingCount(r[i])) {
          r[j - 1].rest |= kDropped;
          ++j;
        }
      }
      i = j;
    }
  }
  // The place of each member, by its index: the record at that index no
  // longer needs its digit.
  size_t kept = 0;
  for (const SortRecord& r : records) {
    records[r.rest & kIndexMask].digit = (r.rest & kDropped) != 0 ? kGone : kept++;
  }
  moveToPlaces(first, n, records.data());
  return kept;
}

// The order of the keys of the records `a` and `b` made at depth 0 for
// members of `first`: negative, zero (equal keys) or positive. Most keys of
// a small object differ in their first eight bytes; only longer keys that
// agree there are compared further.
int compareRecords(const Document& doc, const Member* first, const SortRecord& a,
                   const SortRecord& b) {
  if (a.digit != b.digit) return a.digit < b.digit ? -1 : 1;
  uint64_t ca = remainingCount(a);
  uint64_t cb = remainingCount(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (ca != kMore) return 0;
  std::string_view x = doc.key(first[a.rest & kIndexMask]).substr(8);
  std::string_view y = doc.key(first[b.rest & kIndexMask]).substr(8);
  return x.compare(y);
}

// Orders the `n` members at `first` (1 < n <= kInsertionMax) by insertion,
// which is stable and cheap for the few members of an ordinary object, and
// leaves those kept in order at `first`; see sortMembers.
size_t sortSmall(const Document& doc, Member* first, size_t n) {
  SortRecord r[kInsertionMax];
  for (size_t k = 0; k < n; ++k) {
    r[k].rest = k;
    setDigit(doc, first[k], 0, &r[k]);
  }
  size_t i = 1;
  while (i < n && compareRecords(doc, first, r[i - 1], r[i]) < 0) ++i;
  if (i >= n) return n;  // already in order, no key repeated
  for (; i < n; ++i) {
    SortRecord m = r[i];
    size_t j = i;
    while (j > 0 && compareRecords(doc, first, r[j - 1], m) > 0) {
      r[j] = r[j - 1];
      --j;
    }
    r[j] = m;
  }
  Member kept[kInsertionMax];
  size_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    // Of equal keys, now side by side in input order, the last one wins.
    if (k + 1 < n && compareRecords(doc, first, r[k], r[k + 1]) == 0) continue;
    kept[count++] = first[r[k].rest & kIndexMask];
  }
  std::copy(kept, kept + count, first);
  return count;
}

}  // namespace

size_t sortMembers(const Document& doc, Member* first, size_t n) {
  if (n <= 1) return n;
  if (n <= kInsertionMax) return sortSmall(doc, first, n);
  // Each key read once in this pass, carried to the next comparison.
  size_t i = 1;
  std::string_view previous = doc.key(first[0]);
  for (; i < n; ++i) {
    std::string_view key = doc.key(first[i]);
    if (compareKeys(previous, key) >= 0) break;
    previous = key;
  }
  if (i >= n) return n;  // already in order, no key repeated
  return sortLarge(doc, first, n);
}

}  // namespace json
