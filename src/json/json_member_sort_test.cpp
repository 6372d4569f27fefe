#include "json/json_member_sort.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/json_round_trip_testing.h"

namespace {

using json::testing::roundTrip;

// A key as written in JSON: NUL bytes escaped, all others as they are.
std::string written(const std::string& key) {
  std::string out;
  for (char c : key) out += c == '\0' ? std::string("\\u0000") : std::string(1, c);
  return out;
}

// Large objects whose keys share beginnings of many lengths: one stem for
// every key, stems that are prefixes of others or of eight bytes exactly,
// a shared part that shrinks only late in the object, and keys that end
// within it. Each key is a stem and up to `most` symbols ("a", "b", NUL, a
// two-byte letter), so that keys repeat (the last wins), are prefixes of
// others and end at every byte around the eight-byte steps of the sort.
// Members' order and values are checked against a map filled in document
// order.
TEST(JsonMemberSortTest, LargeObjectsAgreeWithMapModel) {
  struct Case {
    const char* name;
    std::vector<std::string> early;  // stems of the first half of the members
    std::vector<std::string> late;   // stems of the second half
    size_t most;                     // symbols after the stem, at most
    bool emptyFirst;                 // the first key is "" (as in lock files)
  };
  const std::vector<std::string> kMixed = {
      "", "n", "node_mod", "node_modu", "node_modules/", "node_modules/@scope/", "node_modulez"};
  const Case kCases[] = {
      {"one stem", {"node_modules/"}, {"node_modules/"}, 20, false},
      {"first key empty", {"node_modules/"}, {"node_modules/"}, 12, true},
      {"shared part shrinks late", {"node_modules/@scope/"}, kMixed, 20, false},
      {"mixed stems", kMixed, kMixed, 20, true},
      {"short keys", {""}, {"", "x"}, 8, false},
  };
  const std::string kSymbols[] = {"a", "b", std::string(1, '\0'), "\xC3\xA9"};
  std::mt19937 rng(21);
  for (const Case& c : kCases) {
    for (size_t size : {33, 49, 300, 5000}) {
      for (int round = 0; round < 3; ++round) {
        std::map<std::string, size_t> model;
        std::string in = "{";
        for (size_t i = 0; i < size; ++i) {
          const std::vector<std::string>& stems = i < size / 2 ? c.early : c.late;
          std::string key = stems[rng() % stems.size()];
          for (size_t k = rng() % (c.most + 1); k > 0; --k) key += kSymbols[rng() % 4];
          if (i == 0 && c.emptyFirst) key.clear();
          model[key] = i;
          in += (i > 0 ? ",\"" : "\"") + written(key) + "\":" + std::to_string(i);
        }
        in += "}";
        std::string expected = "{";
        for (const auto& [key, value] : model) {
          expected +=
              (expected.size() > 1 ? ",\"" : "\"") + written(key) + "\":" + std::to_string(value);
        }
        expected += "}";
        ASSERT_TRUE(roundTrip(in) == expected)
            << c.name << ", size " << size << ", round " << round;
      }
    }
  }
}

}  // namespace
