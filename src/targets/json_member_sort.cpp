#include "targets/json_member_sort.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace json {

// Puts the members in ascending key order and drops every member whose key
// occurs again later (the last one wins). Returns the number kept.
size_t MemberSorter::sort(const Document& doc, Member* first, size_t n) {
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
  if (i >= n) return n;  // already in order, no key repeated
  if (n > 32) return sortLarge(doc, first, n);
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
  return kept;
}

// sort() for a large object. Its keys lie scattered over the input, so
// comparing them where they are would miss the cache on nearly every
// comparison. They are copied side by side first, and each member gets the
// 24 bytes that follow the prefix common to all keys as three integers. Most
// comparisons are of integers only; keys that the 24 bytes hold whole are
// told apart by their lengths, and only longer keys are compared byte by byte.
size_t MemberSorter::sortLarge(const Document& doc, Member* first, size_t n) {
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
  std::string_view packed(packedKeys_.data(), total);
  auto keyAt = [&](size_t index) {
    return packed.substr(keys_[index].offset, keys_[index].length);
  };
  std::string_view key0 = keyAt(0);
  size_t common = key0.size();
  for (size_t i = 1; i < n && common > 0; ++i) {
    std::string_view key = keyAt(i);
    size_t limit = std::min(common, key.size());
    size_t j = 0;
    while (j < limit && key[j] == key0[j]) ++j;
    common = j;
  }
  entries_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    std::string_view key = keyAt(i);
    SortEntry& e = entries_[i];
    e = SortEntry{};
    for (size_t j = 0; j < kPrefixBytes; ++j) {
      size_t at = common + j;
      uint8_t b = at < key.size() ? static_cast<uint8_t>(key[at]) : 0;
      e.words[j / 8] = (e.words[j / 8] << 8) | b;  // big-endian: integer order is byte order
    }
    e.index = i;
  }
  const size_t whole = common + kPrefixBytes;  // keys up to this long sit in the words
  // Orders two members whose words are equal.
  auto compareTie = [&](const SortEntry& a, const SortEntry& b) {
    size_t la = keys_[a.index].length;
    size_t lb = keys_[b.index].length;
    if (la <= whole && lb <= whole) return la < lb ? -1 : la > lb ? 1 : 0;
    size_t from = la > whole && lb > whole ? whole : common;
    return keyAt(a.index).substr(from).compare(keyAt(b.index).substr(from));
  };
  std::sort(entries_.begin(), entries_.end(), [&](const SortEntry& a, const SortEntry& b) {
    for (size_t w = 0; w < kPrefixWords; ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w];
    }
    int c = compareTie(a, b);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  sorted_.clear();
  sorted_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const SortEntry& e = entries_[i];
    if (i + 1 < n && std::equal(e.words, e.words + kPrefixWords, entries_[i + 1].words) &&
        compareTie(e, entries_[i + 1]) == 0) {
      continue;  // a later member has the same key
    }
    sorted_.push_back(first[e.index]);
  }
  std::copy(sorted_.begin(), sorted_.end(), first);
  return sorted_.size();
}

}  // namespace json
