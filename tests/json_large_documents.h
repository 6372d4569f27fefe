// Test helpers for large JSON documents: generated documents shaped like
// manifests and lock files, and a short report of where two outputs differ.
#ifndef QBS_TESTS_JSON_LARGE_DOCUMENTS_H_
#define QBS_TESTS_JSON_LARGE_DOCUMENTS_H_

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace testing_util {

// Where two outputs first differ, for a failure message that does not
// print megabytes.
inline std::string firstDifference(const std::string& got, const std::string& want) {
  auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  size_t i = static_cast<size_t>(at.first - got.begin());
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i) + ": got ..." +
         got.substr(i < 40 ? 0 : i - 40, 80) + "... want ..." +
         want.substr(i < 40 ? 0 : i - 40, 80) + "...";
}

// Generated documents shaped like package manifests and lock files, in
// indented or compact text.
class DocumentMaker {
 public:
  explicit DocumentMaker(unsigned seed) : rng_(seed) {}

  // The large containers are top-level members of `sizes` children each,
  // every one wrapped in `wrap` containers of one child, each child a
  // container of up to `childSize` children when that is not 0. Small
  // members and repeated keys stand among them, all in random order.
  std::string make(const std::vector<size_t>& sizes, int wrap, size_t childSize) {
    pretty_ = rng_() % 2 == 0;
    std::vector<std::pair<std::string, std::string>> members;
    for (size_t i = 0; i < sizes.size(); ++i) {
      std::string key = "L";
      key += std::to_string(i);
      // A repeat of the key before it: the large one wins.
      if (rng_() % 3 == 0) members.emplace_back(key, "[1,2]");
      std::string value = large(sizes[i], childSize, 2 + wrap);
      for (int w = 0; w < wrap; ++w) {
        value = rng_() % 2 == 0 ? "[" + value + "]" : "{\"w\":" + value + "}";
      }
      members.emplace_back(key, value);
    }
    for (const char* key : {"name", "version", "private", "name"}) {
      members.emplace_back(key, scalar());
    }
    // Shuffled, but a repeated key keeps its order: the last one wins.
    std::vector<size_t> order(members.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng_);
    std::map<std::string, std::vector<size_t>> places;  // of each key in `order`
    for (size_t n = 0; n < order.size(); ++n) places[members[order[n]].first].push_back(n);
    for (const auto& [key, at] : places) {
      std::vector<size_t> indices;
      for (size_t n : at) indices.push_back(order[n]);
      std::sort(indices.begin(), indices.end());
      for (size_t k = 0; k < at.size(); ++k) order[at[k]] = indices[k];
    }
    std::string out = "{";
    for (size_t n = 0; n < order.size(); ++n) {
      const auto& [key, value] = members[order[n]];
      out += n > 0 ? "," : "";
      out += lineEnd(1);
      out += "\"" + key + "\":" + (pretty_ ? " " : "") + value;
    }
    return out + lineEnd(0) + "}";
  }

 private:
  // What follows a comma or an opening bracket: a line end and indentation
  // in indented text, now and then a line end in compact text.
  std::string lineEnd(int depth) {
    if (pretty_) return std::string("\n").append(2 * static_cast<size_t>(depth), ' ');
    return rng_() % 8 == 0 ? "\n" : "";
  }

  std::string scalar() {
    switch (rng_() % 8) {
      case 0:
        return std::to_string(rng_() % 100000);
      case 1:
        return std::to_string(-static_cast<int>(rng_() % 1000)) + ".25e" +
               std::to_string(rng_() % 5);
      case 2:
        return rng_() % 2 == 0 ? "true" : "false";
      case 3:
        return "null";
      case 4:
        return "\"caf\\u00e9 <" + std::to_string(rng_() % 1000) + ">\\n\"";
      case 5:
        return "\"\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x9A\x80\"";
      default:
        return "\"^" + std::to_string(rng_() % 100) + ".0.0\"";
    }
  }

  // A small value: a scalar, now and then a container of a few, nested at
  // most kMaxDepth deep.
  std::string small(int depth) {
    static constexpr int kMaxDepth = 8;
    unsigned pick = rng_() % 16;
    if (pick > 1 || depth >= kMaxDepth) return scalar();
    size_t n = rng_() % 4;
    return pick == 0 ? array(n, 0, depth) : object(n, 0, depth);
  }

  // A container of `n` children, an array or an object at random.
  std::string large(size_t n, size_t childSize, int depth) {
    return rng_() % 2 == 0 ? array(n, childSize, depth) : object(n, childSize, depth);
  }

  std::string child(size_t childSize, int depth) {
    if (childSize == 0) return small(depth + 1);
    return large(1 + rng_() % childSize, 0, depth + 1);
  }

  std::string array(size_t n, size_t childSize, int depth) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) {
      out += i > 0 ? "," : "";
      out += lineEnd(depth);
      out += child(childSize, depth);
    }
    return out + (n > 0 ? lineEnd(depth - 1) : "") + "]";
  }

  // `n` distinct keys in random order, and now and then a repeat of one
  // of them, which the last one of the key overrides or is.
  std::string object(size_t n, size_t childSize, int depth) {
    std::vector<size_t> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = i;
    std::shuffle(keys.begin(), keys.end(), rng_);
    for (size_t i = 0; i < n / 64; ++i) {
      size_t at = rng_() % (keys.size() + 1);
      keys.insert(keys.begin() + static_cast<ptrdiff_t>(at), rng_() % n);
    }
    std::string out = "{";
    for (size_t i = 0; i < keys.size(); ++i) {
      out += i > 0 ? "," : "";
      out += lineEnd(depth);
      out += "\"node_modules/pkg-" + std::to_string(keys[i]) + "\":" + (pretty_ ? " " : "");
      out += child(childSize, depth);
    }
    return out + (n > 0 ? lineEnd(depth - 1) : "") + "}";
  }

  std::mt19937 rng_;
  bool pretty_ = false;
};

}  // namespace testing_util

#endif  // QBS_TESTS_JSON_LARGE_DOCUMENTS_H_
