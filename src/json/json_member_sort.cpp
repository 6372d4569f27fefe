#include "json/json_member_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "json/json_record_sort.h"
#include "support/large_vector.h"

namespace json {
namespace {

// Up to this many members, an object is sorted by insertion.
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

// How many records ahead the keys are fetched in sorted order, where every
// key is a jump: the members that tell where they are twice as far ahead.
constexpr size_t kAhead = 16;
// How many members ahead the keys are fetched in the first pass, in input
// order: far enough for many fetches to be under way at once.
constexpr size_t kFirstAhead = 64;

// The eight bytes at `p` as an integer, the first in the highest byte. (The
// engine is built by GCC-compatible compilers only: it prefetches and counts
// bits with their builtins throughout.)
uint64_t loadBigEndian(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// The key bytes [depth, depth + 8) of `m`, a member of `doc`, as an integer
// (the first in the highest byte, zero bytes past the key's end); `*count`
// gets how many key bytes remain from `depth` (at most the key's length) on,
// capped at kMore. A key of eight bytes or more is read with one load from
// its own bytes; a shorter one with one load too where the bytes after it
// may be read (the rest of the input), else byte by byte.
inline uint64_t keyDigit(const Document& doc, const Member& m, size_t depth, uint64_t* count) {
  std::string_view text = doc.key(m);
  size_t left = text.size() - depth;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data() + depth);
  if (left >= 8) {
    *count = left > 8 ? kMore : 8;
    return loadBigEndian(p);
  }
  *count = left;
  if (doc.readableEnd(doc.keyText(m)) - reinterpret_cast<const char*>(p) >= 8) {
    return loadBigEndian(p) & ~(~uint64_t{0} >> (8 * left));
  }
  uint64_t digit = 0;
  for (size_t i = 0; i < left; ++i) digit |= uint64_t{p[i]} << (56 - 8 * i);
  return digit;
}

// Fills `r` for the key of the member `m` of `doc` at `depth` (at most the
// key's length), keeping its index.
inline void setDigit(const Document& doc, const Member& m, size_t depth, SortRecord* r) {
  uint64_t count = 0;
  r->digit = keyDigit(doc, m, depth, &count);
  r->rest = (r->rest & kIndexMask) | (count << kCountShift);
}

// How many of the highest bytes of their digits the `n` records at `r` have
// in common, if all their keys run past the digits and not all digits are
// equal; else 0.
size_t commonDigitBytes(const SortRecord* r, size_t n) {
  uint64_t differ = 0;
  for (size_t i = 0; i < n; ++i) {
    if (remainingCount(r[i]) != kMore) return 0;
    differ |= r[i].digit ^ r[0].digit;
  }
  return differ == 0 ? 0 : static_cast<size_t>(std::countl_zero(differ)) / 8;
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

// How many of the first `most` bytes of `a` and `b` are equal before the
// first that differs.
size_t commonLength(const char* a, const char* b, size_t most) {
  size_t i = 0;
  for (; i + 8 <= most; i += 8) {
    uint64_t x = loadBigEndian(reinterpret_cast<const uint8_t*>(a + i)) ^
                 loadBigEndian(reinterpret_cast<const uint8_t*>(b + i));
    if (x != 0) return i + static_cast<size_t>(std::countl_zero(x)) / 8;
  }
  while (i < most && a[i] == b[i]) ++i;
  return i;
}

// The groups of records still to sort: [begin, end) of the records, equal
// in their keys' first `depth` bytes, with digits from `depth` on if
// `loaded`.
struct Group {
  size_t begin;
  size_t end;
  size_t depth;
  bool loaded;
};

// Fills the `n` records at `r` from the members at `first`, in one pass over
// the keys in input order, and pushes the groups they form to `groups`.
// The keys of a large object mostly share a beginning ("node_modules/"),
// which would take a pass over all the keys for every eight bytes of it.
// So the first key running past eight bytes is taken as a model: the keys
// alike in its first eight bytes (and running past them) get the digits
// that follow the bytes they all share with it, found as the pass goes, and
// are filled from the back of `r` as one group; all other keys get their
// first eight bytes, from the front, and are sorted here. The keys read
// before the shared part was known to be shorter are read again.
void loadFirstDigits(const Document& doc, const Member* first, size_t n, SortRecord* r,
                     std::vector<Group>* groups) {
  bool haveModel = false;
  std::string_view model;
  uint64_t modelDigit = 0;
  size_t shared = 0;  // bytes from 8 on that the model's group share
  size_t front = 0;
  size_t back = n;   // the model's group: [back, n)
  size_t stale = n;  // [stale, n): digits from further on than `shared`
  for (size_t i = 0; i < n; ++i) {
    if (i + kFirstAhead < n) {
      // The line of the key's beginning, and the one of the digits that
      // follow the shared bytes.
      std::string_view ahead = doc.key(first[i + kFirstAhead]);
      __builtin_prefetch(ahead.data());
      __builtin_prefetch(ahead.data() + std::min(ahead.size(), shared + 16));
    }
    uint64_t count = 0;
    uint64_t digit = keyDigit(doc, first[i], 0, &count);
    if (count == kMore) {
      std::string_view key = doc.key(first[i]);
      if (!haveModel) {
        haveModel = true;
        model = key;
        modelDigit = digit;
        shared = key.size() - 8;
      }
      if (digit == modelDigit) {
        size_t same =
            commonLength(key.data() + 8, model.data() + 8, std::min(shared, key.size() - 8));
        if (same < shared) {
          shared = same;
          stale = back;
        }
        SortRecord& record = r[--back];
        record.rest = i;
        setDigit(doc, first[i], 8 + shared, &record);
        continue;
      }
    }
    r[front].digit = digit;
    r[front].rest = i | (count << kCountShift);
    ++front;
  }
  for (size_t k = stale; k < n; ++k)
    setDigit(doc, first[r[k].rest & kIndexMask], 8 + shared, &r[k]);
  if (front > 1 && !std::is_sorted(r, r + front, recordLess)) sortRecords(r, front);
  // The model's group goes where its first eight bytes put it: after every
  // other key up to those bytes (which ends within them, as no other key
  // runs past them).
  size_t at = static_cast<size_t>(
      std::partition_point(r, r + front,
                           [&](const SortRecord& x) { return x.digit <= modelDigit; }) -
      r);
  std::rotate(r + at, r + front, r + n);
  size_t alike = n - front;
  if (at > 0) groups->push_back(Group{0, at, 0, true});
  if (alike > 1) groups->push_back(Group{at, at + alike, 8 + shared, true});
  if (at + alike < n) groups->push_back(Group{at + alike, n, 0, true});
}

// Orders the `n` members at `first` (n > kInsertionMax) in place, leaving
// those kept at `first`; returns their number. See storeSortedMembers.
size_t sortLarge(const Document& doc, Member* first, size_t n) {
  support::LargeStack<SortRecord> scratch(n);
  SortRecord* records = scratch.data();
  // Each group comes from a larger one, so there are never more than n of
  // them waiting.
  std::vector<Group> groups;
  loadFirstDigits(doc, first, n, records, &groups);
  while (!groups.empty()) {
    Group g = groups.back();
    groups.pop_back();
    SortRecord* r = records;
    auto setDigits = [&] {
      for (size_t i = g.begin; i < g.end; ++i) {
        if (i + 2 * kAhead < g.end) __builtin_prefetch(&first[r[i + 2 * kAhead].rest & kIndexMask]);
        if (i + kAhead < g.end) {
          __builtin_prefetch(doc.key(first[r[i + kAhead].rest & kIndexMask]).data() + g.depth);
        }
        setDigit(doc, first[r[i].rest & kIndexMask], g.depth, &r[i]);
      }
    };
    if (!g.loaded) setDigits();
    // Keys that all run past the digits and agree in their first bytes there
    // ("node_modules/" of "node_modules/..."): the group goes on from the
    // first byte in which they differ, so that its digits hold eight bytes
    // that tell its keys apart and fewer groups have to be sorted again.
    if (size_t common = commonDigitBytes(r + g.begin, g.end - g.begin); common > 0) {
      g.depth += common;
      setDigits();
    }
    // Often already in order: a key that comes first and then keys alike in
    // their first bytes, in input order.
    if (!std::is_sorted(r + g.begin, r + g.end, recordLess)) {
      sortRecords(r + g.begin, g.end - g.begin);
    }
    for (size_t i = g.begin; i < g.end;) {
      size_t j = i + 1;
      if (remainingCount(r[i]) == kMore) {
        while (j < g.end && r[j].digit == r[i].digit) ++j;  // all with the count 9
        if (j - i > 1) groups.push_back(Group{i, j, g.depth + 8, false});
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
  for (size_t i = 0; i < n; ++i) {
    uint64_t rest = records[i].rest;
    records[rest & kIndexMask].digit = (rest & kDropped) != 0 ? kGone : kept++;
  }
  moveToPlaces(first, n, records);
  return kept;
}

// A small object is sorted on one integer per member: its key's first seven
// bytes (the first in the highest byte, zero bytes past the key's end) above
// the member's index. Most keys of an ordinary object differ within their
// first seven bytes, where these integers order as the keys do; members
// whose integers agree there lie together, in input order, and are ordered
// again by their whole keys.
constexpr uint64_t kSmallIndexMask = 0xFF;
static_assert(kInsertionMax >= 8 && kInsertionMax <= kSmallIndexMask);

// Orders the members at `first` that the integers `run` (`m` of them, in
// input order) stand for, whose keys agree in their first seven bytes, by
// their whole keys, and writes the indexes of those kept to `order` (of
// equal keys, the last); returns their number.
size_t orderTies(const Document& doc, const Member* first, uint64_t* run, size_t m,
                 uint8_t* order) {
  if (m == 1) {
    order[0] = static_cast<uint8_t>(run[0] & kSmallIndexMask);
    return 1;
  }
  auto key = [&](uint64_t x) { return doc.key(first[x & kSmallIndexMask]); };
  insertionSort(run, m, [&](uint64_t x, uint64_t y) { return key(x) < key(y); });
  size_t kept = 0;
  for (size_t i = 0; i < m; ++i) {
    if (i + 1 < m && key(run[i]) == key(run[i + 1])) continue;
    order[kept++] = static_cast<uint8_t>(run[i] & kSmallIndexMask);
  }
  return kept;
}

// Puts `a` and `b` in order, without a branch.
inline void orderPair(uint64_t& a, uint64_t& b) {
  uint64_t low = a < b ? a : b;
  b = a < b ? b : a;
  a = low;
}

// Sorts r[0, 4) and r[0, 8) by fixed networks of comparisons: the members of
// an ordinary object come in no particular order (often nearly the reverse
// of sorted), and a network costs the same for any order, with no branch to
// mispredict.
void sortFour(uint64_t* r) {
  uint64_t a = r[0], b = r[1], c = r[2], d = r[3];
  orderPair(a, b);
  orderPair(c, d);
  orderPair(a, c);
  orderPair(b, d);
  orderPair(b, c);
  r[0] = a, r[1] = b, r[2] = c, r[3] = d;
}

void sortEight(uint64_t* r) {
  uint64_t a = r[0], b = r[1], c = r[2], d = r[3], e = r[4], f = r[5], g = r[6], h = r[7];
  orderPair(a, c);
  orderPair(b, d);
  orderPair(e, g);
  orderPair(f, h);
  orderPair(a, e);
  orderPair(b, f);
  orderPair(c, g);
  orderPair(d, h);
  orderPair(a, b);
  orderPair(c, d);
  orderPair(e, f);
  orderPair(g, h);
  orderPair(c, e);
  orderPair(d, f);
  orderPair(b, e);
  orderPair(d, g);
  orderPair(b, c);
  orderPair(d, e);
  orderPair(f, g);
  r[0] = a, r[1] = b, r[2] = c, r[3] = d, r[4] = e, r[5] = f, r[6] = g, r[7] = h;
}

// Sorts the `n` integers at `r` (n <= kInsertionMax), which are distinct.
// Up to eight are sorted by a network, for which r[n, 8) must hold the
// largest integer, which no member's can be (its index is smaller), so that
// those places stay last; more by insertion.
void sortSmallIntegers(uint64_t* r, size_t n) {
  if (n <= 8) {
    if (n <= 4) {
      sortFour(r);
    } else {
      sortEight(r);
    }
    return;
  }
  insertionSort(r, n, std::less<>());
}

// Appends the `n` members at `first` (1 < n <= kInsertionMax) to `store` in
// order, each key once; see storeSortedMembers. The members are copied once,
// from where they stand to their place in `store`.
size_t storeSmall(const Document& doc, const Member* first, size_t n,
                  support::ChunkedArray<Member>* store) {
  uint64_t r[kInsertionMax];
  std::fill(r, r + 8, ~uint64_t{0});
  for (size_t k = 0; k < n; ++k) {
    uint64_t count = 0;
    r[k] = (keyDigit(doc, first[k], 0, &count) & ~kSmallIndexMask) | k;
  }
  sortSmallIntegers(r, n);
  // The members' order, and whether any neighbours are alike in their first
  // seven key bytes.
  uint8_t order[kInsertionMax];
  order[0] = static_cast<uint8_t>(r[0] & kSmallIndexMask);
  bool ties = false;
  for (size_t k = 1; k < n; ++k) {
    order[k] = static_cast<uint8_t>(r[k] & kSmallIndexMask);
    ties |= (r[k] ^ r[k - 1]) <= kSmallIndexMask;
  }
  size_t kept = n;
  if (ties) {
    kept = 0;
    for (size_t k = 0; k < n;) {
      size_t j = k + 1;
      while (j < n && ((r[j] ^ r[k]) & ~kSmallIndexMask) == 0) ++j;
      kept += orderTies(doc, first, r + k, j - k, order + kept);
      k = j;
    }
  }
  store->appendGathered(first, order, kept);
  return kept;
}

}  // namespace

size_t storeSortedMembers(const Document& doc, Member* first, size_t n,
                          support::ChunkedArray<Member>* store) {
  if (n <= 1) {
    store->append(first, n);
    return n;
  }
  if (n <= kInsertionMax) return storeSmall(doc, first, n, store);
  // Each key read once in this pass, carried to the next comparison.
  size_t i = 1;
  std::string_view previous = doc.key(first[0]);
  for (; i < n; ++i) {
    std::string_view key = doc.key(first[i]);
    if (compareKeys(previous, key) >= 0) break;
    previous = key;
  }
  // Unless already in order with no key repeated, sorted in place.
  size_t kept = i >= n ? n : sortLarge(doc, first, n);
  // The members at `first` are given back as they are stored, so that the
  // largest object is not held twice at the end of the read, when the store
  // is fullest.
  store->appendReleasing(first, kept);
  return kept;
}

}  // namespace json
