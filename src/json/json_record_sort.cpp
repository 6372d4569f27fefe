#include "json/json_record_sort.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace json {
namespace {

// Up to this many records, a part of a large object is sorted by insertion.
constexpr size_t kRadixMin = 64;

// The byte of `r` that sortFrom orders by at `byte`: 0 to 7 are the
// digit's bytes from the highest on, 8 the remaining count.
inline unsigned recordByte(const SortRecord& r, unsigned byte) {
  return byte < 8 ? static_cast<unsigned>(r.digit >> (56 - 8 * byte)) & 0xFF
                  : static_cast<unsigned>(r.rest >> kCountShift);
}

// Moves the records at `r` in place into buckets by their byte `byte`: the
// bucket of byte value b ends at end[b] (and begins where the one before
// ends). Every unsettled place of every bucket in turn gets its record
// swapped with the first unsettled place of the bucket the record's byte
// names, which settles that record; the record swapped in waits for the next
// round over the places still unsettled. Each swap is independent of the one
// before (unlike carrying one record on from bucket to bucket), so that the
// processor works on several at once. Kept apart from sortRecords, so that
// its tables are off the stack before sortRecords goes deeper.
[[gnu::noinline]] void moveIntoBuckets(SortRecord* r, const size_t* end, unsigned byte) {
  size_t next[256];
  next[0] = 0;
  std::copy(end, end + 255, next + 1);
  uint8_t open[256];  // the buckets with places still unsettled
  size_t opens = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (next[b] < end[b]) open[opens++] = static_cast<uint8_t>(b);
  }
  while (opens > 0) {
    size_t still = 0;
    for (size_t k = 0; k < opens; ++k) {
      unsigned b = open[k];
      for (size_t p = next[b]; p < end[b]; ++p) {
        std::swap(r[p], r[next[recordByte(r[p], byte)]++]);
      }
      if (next[b] < end[b]) open[still++] = static_cast<uint8_t>(b);
    }
    opens = still;
  }
}

// Sorts the `n` records at `r`, which agree in their bytes below `byte` (see
// recordByte), by digit and count: one byte at a time, each time moving the
// records in place into one bucket per byte value (so no second buffer is
// needed), then each bucket by the next byte. Records of equal digits and
// counts are left in any order if the count is kMore (they are sorted again
// further on in their keys), else ordered by index (their keys are equal).
// Small buckets are sorted by comparing records. Calls itself at most nine
// deep.
void sortFrom(SortRecord* r, size_t n, unsigned byte) {
  if (n <= kRadixMin) {
    insertionSort(r, n, recordLess);
    return;
  }
  // Bytes that all the records agree in are skipped ("builder-..."), found
  // in one pass rather than one count per byte.
  if (byte < 8) {
    uint64_t differ = 0;
    for (size_t i = 1; i < n; ++i) differ |= r[i].digit ^ r[0].digit;
    byte = differ == 0 ? 8 : static_cast<unsigned>(std::countl_zero(differ)) / 8;
  }
  size_t end[256];  // counts first, then where each bucket ends
  for (;; ++byte) {
    if (byte == 9) {
      if (remainingCount(r[0]) != kMore) std::sort(r, r + n, recordLess);
      return;
    }
    std::fill(end, end + 256, size_t{0});
    for (size_t i = 0; i < n; ++i) ++end[recordByte(r[i], byte)];
    if (end[recordByte(r[0], byte)] != n) break;
  }
  for (unsigned b = 1; b < 256; ++b) end[b] += end[b - 1];
  moveIntoBuckets(r, end, byte);
  size_t begin = 0;
  for (unsigned b = 0; b < 256; begin = end[b++]) {
    if (end[b] - begin > 1) sortFrom(r + begin, end[b] - begin, byte + 1);
  }
}

}  // namespace

void sortRecords(SortRecord* r, size_t n) { sortFrom(r, n, 0); }

}  // namespace json
