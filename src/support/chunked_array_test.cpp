#include "support/chunked_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Items of 24 bytes: a chunk spans three large pages, and an item crosses
// from one large page into the next now and then.
struct Item {
  uint64_t a;
  uint64_t b;
  uint64_t c;
};
using Array = support::ChunkedArray<Item>;
constexpr size_t kChunk = Array::kChunk;
constexpr size_t kPage = Array::kLargePage / sizeof(Item);  // whole items in a large page

Item itemFor(size_t i) { return Item{i, ~i, i * 3}; }

// Runs appended with and without giving back their source, starting at and
// ending in every kind of place of a chunk, must read back as appended; a
// source given back may be filled and appended again.
TEST(ChunkedArray, RunsAcrossChunksReadBackInOrder) {
  struct Case {
    size_t before;  // items appended first, one run
    size_t run;     // then this run, from scratch memory
  };
  static const Case kCases[] = {
      {0, 10},
      {0, kPage},
      {0, kPage + 1},
      {1, 2 * kPage},
      {kPage - 1, 3},
      {kChunk / 4 + 1, kChunk / 2},  // past the first chunk's doubling
      {kChunk - 1, kChunk + 2},
      {kChunk, kPage},
      {kChunk + 7, 2 * kChunk - 7},
  };
  for (const Case& c : kCases) {
    for (bool releasing : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.before << " + " << c.run << " releasing " << releasing);
      Array array;
      std::vector<Item> items;
      for (size_t i = 0; i < c.before; ++i) items.push_back(itemFor(i));
      array.append(items.data(), items.size());
      std::vector<Item> scratch(c.run);
      for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < c.run; ++i) scratch[i] = itemFor(items.size() + i);
        items.insert(items.end(), scratch.begin(), scratch.end());
        if (releasing) {
          array.appendReleasing(scratch.data(), scratch.size());
        } else {
          array.append(scratch.data(), scratch.size());
        }
      }
      ASSERT_EQ(array.size(), items.size());
      for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(array[i].a, items[i].a) << i;
        ASSERT_EQ(array[i].b, items[i].b) << i;
        ASSERT_EQ(array[i].c, items[i].c) << i;
      }
    }
  }
}

}  // namespace
