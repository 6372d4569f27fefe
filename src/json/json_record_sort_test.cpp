#include "json/json_record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using json::kCountShift;
using json::kMore;
using json::SortRecord;

// Records whose digits are made of few byte values (so that many agree in
// their first bytes, or in all of them) and whose counts vary, sorted and
// compared with std::sort. Records of equal digits and the count kMore may
// come in any order: each such run is put in index order before comparing.
TEST(JsonRecordSortTest, AgreesWithComparisonSort) {
  std::mt19937_64 rng(5);
  for (size_t n : {2, 63, 64, 65, 300, 5000, 40000}) {
    for (unsigned values : {1, 2, 3, 200}) {
      std::vector<SortRecord> records(n);
      for (size_t i = 0; i < n; ++i) {
        // A shared beginning of random length, then bytes of `values` values.
        size_t shared = rng() % 9;
        uint64_t digit = 0;
        for (size_t b = 0; b < 8; ++b) {
          uint64_t byte = b < shared ? 'k' : 'a' + rng() % values;
          digit |= byte << (56 - 8 * b);
        }
        uint64_t count = rng() % 4 == 0 ? rng() % 9 : kMore;
        records[i] = SortRecord{digit, i | (count << kCountShift)};
      }
      std::vector<SortRecord> expected = records;
      std::sort(expected.begin(), expected.end(), json::recordLess);
      json::sortRecords(records.data(), n);
      for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && records[j].digit == records[i].digit &&
               records[j].rest >> kCountShift == records[i].rest >> kCountShift) {
          ++j;
        }
        if (json::remainingCount(records[i]) == kMore) {
          std::sort(records.data() + i, records.data() + j, json::recordLess);
        }
        i = j;
      }
      for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(records[i].digit == expected[i].digit && records[i].rest == expected[i].rest)
            << "n " << n << ", values " << values << ", at " << i;
      }
    }
  }
}

}  // namespace
