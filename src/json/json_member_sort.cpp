#include "json/json_member_sort.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace json {

// Puts the members in ascending key order and drops every member whose key
// occurs again later (the last one wins), appending the members kept to
// `store`. Returns the number kept.
size_t MemberSorter::sort(const Document& doc, Member* first, size_t n,
                          support::ChunkedArray<Member>* store) {
  // Keys compared by byte value; most keys of one object differ in their
  // first byte, which spares the call of a full comparison.
  auto compare = [&doc](const Member& a, const Member& b) {
    std::string_view x = doc.text(a.key);
    std::string_view y = doc.text(b.key);
    if (!x.empty() && !y.empty() && x[0] != y[0]) {
      return static_cast<uint8_t>(x[0]) < static_cast<uint8_t>(y[0]) ? -1 : 1;
    }
    return x.compare(y);
  };
  size_t i = 1;
  while (i < n && compare(first[i - 1], first[i]) < 0) ++i;
  if (i >= n) {  // already in order, no key repeated
    store->append(first, n);
    return n;
  }
  if (n >= packedFrom_) return sortLarge(doc, first, n, store);
  if (n > kInsertionMax) {
    // A merge sort: stable, as the last member of a key must stay last.
    std::stable_sort(first, first + n,
                     [&compare](const Member& a, const Member& b) { return compare(a, b) < 0; });
    i = n;
  }
  // Insertion sort from the first member out of order: stable, and cheap for
  // the few members of an ordinary object.
  for (; i < n; ++i) {
    Member m = first[i];
    size_t j = i;
    while (j > 0 && compare(first[j - 1], m) > 0) {
      first[j] = first[j - 1];
      --j;
    }
    first[j] = m;
  }
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    if (k + 1 < n && compare(first[k], first[k + 1]) == 0) continue;  // a later one wins
    first[kept++] = first[k];
  }
  store->append(first, kept);
  return kept;
}

// sort() for a large object. Its keys lie scattered over the input, so
// comparing them where they are would miss the cache on nearly every
// comparison. They are copied side by side first. Then the members are
// sorted by 24 key bytes at a time, held as three integers: first the bytes
// after the prefix common to all keys, then, only within each run of members
// whose keys agree on all bytes so far and go on, the next 24, and so on.
// Every comparison is of integers; no key is compared byte by byte.
size_t MemberSorter::sortLarge(const Document& doc, const Member* first, size_t n,
                               support::ChunkedArray<Member>* store) {
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) total += first[i].key.size();
  packedKeys_.resize(total);
  keys_.resize(n);
  size_t offset = 0;
  for (size_t i = 0; i < n; ++i) {
    std::string_view key = doc.text(first[i].key);
    keys_[i] = KeyRef{offset, key.size()};
    if (!key.empty()) std::memcpy(packedKeys_.data() + offset, key.data(), key.size());
    offset += key.size();
  }
  const char* packed = packedKeys_.data();
  // The empty key (a lock file's root package, say) would leave no prefix
  // common to all keys: it is set aside, and comes first.
  constexpr size_t kNone = ~size_t{0};
  size_t lastEmpty = kNone;
  size_t nonEmpty = 0;
  size_t common = 0;
  const char* reference = nullptr;
  for (size_t i = 0; i < n; ++i) {
    size_t length = keys_[i].length;
    if (length == 0) {
      lastEmpty = i;
      continue;
    }
    const char* key = packed + keys_[i].offset;
    if (reference == nullptr) {
      reference = key;
      common = length;
    } else {
      size_t limit = std::min(common, length);
      size_t j = 0;
      while (j < limit && key[j] == reference[j]) ++j;
      common = j;
    }
    ++nonEmpty;
  }

  entries_.resize(nonEmpty);
  for (size_t i = 0, e = 0; i < n; ++i) {
    if (keys_[i].length > 0) entries_[e++].order = i;
  }
  n = nonEmpty;
  struct Run {
    size_t begin;
    size_t end;
    size_t depth;  // key bytes all members of the run agree on
  };
  std::vector<Run> runs{Run{0, n, common}};
  while (!runs.empty()) {
    Run run = runs.back();
    runs.pop_back();
    for (size_t i = run.begin; i < run.end; ++i) {
      SortEntry& e = entries_[i];
      size_t index = e.order & kIndexMask;
      const KeyRef& key = keys_[index];
      size_t left = key.length - run.depth;
      for (size_t w = 0; w < kPrefixWords; ++w) {
        uint64_t word = 0;
        for (size_t j = 0; j < 8; ++j) {
          size_t at = w * 8 + j;
          uint8_t b = at < left ? static_cast<uint8_t>(packed[key.offset + run.depth + at]) : 0;
          word = (word << 8) | b;  // big-endian: integer order is byte order
        }
        e.words[w] = word;
      }
      // How much of the key the words hold (kGoesOn: more than they hold).
      // Equal words with a smaller length first: a key before its extensions.
      uint64_t held = left > kPrefixBytes ? kGoesOn : left;
      e.order = (held << kHeldShift) | index;
    }
    std::sort(entries_.begin() + static_cast<ptrdiff_t>(run.begin),
              entries_.begin() + static_cast<ptrdiff_t>(run.end),
              [](const SortEntry& a, const SortEntry& b) {
                if (a.words[0] != b.words[0]) return a.words[0] < b.words[0];
                if (a.words[1] != b.words[1]) return a.words[1] < b.words[1];
                if (a.words[2] != b.words[2]) return a.words[2] < b.words[2];
                return a.order < b.order;  // held, then document order
              });
    // Members with equal words and equal held lengths have equal keys when
    // the words hold the keys whole: all but the last are dropped. Where the
    // keys go on, the run is sorted again by their next bytes.
    for (size_t i = run.begin; i < run.end;) {
      size_t j = i + 1;
      auto same = [&](const SortEntry& a, const SortEntry& b) {
        return std::equal(a.words, a.words + kPrefixWords, b.words) &&
               (a.order >> kHeldShift) == (b.order >> kHeldShift);
      };
      while (j < run.end && same(entries_[i], entries_[j])) ++j;
      if (j - i > 1) {
        if ((entries_[i].order >> kHeldShift) == kGoesOn) {
          runs.push_back(Run{i, j, run.depth + kPrefixBytes});
        } else {
          for (size_t k = i; k + 1 < j; ++k) entries_[k].order |= kDropped;
        }
      }
      i = j;
    }
  }
  size_t kept = 0;
  if (lastEmpty != kNone) {
    store->append(&first[lastEmpty], 1);
    ++kept;
  }
  for (size_t i = 0; i < n; ++i) {
    if ((entries_[i].order & kDropped) != 0) continue;
    store->append(&first[entries_[i].order & kIndexMask], 1);
    ++kept;
  }
  return kept;
}

}  // namespace json
