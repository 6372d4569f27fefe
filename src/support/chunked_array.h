// An append-only array for the large stores of a JSON document.
#ifndef QBS_SUPPORT_CHUNKED_ARRAY_H_
#define QBS_SUPPORT_CHUNKED_ARRAY_H_

#include <bit>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/memory.h"
#include "support/large_vector.h"

namespace support {

// Holds items of a trivially copyable T in chunks of a few large pages each.
// Past the first chunk it never moves what it holds, so growing a large
// array costs no copy and no transient double of its memory, and each full
// chunk is aligned and hinted to be backed by large pages. The first chunk
// grows by doubling, so a small array allocates little. Only the pages
// written are ever touched, so a chunk of several large pages costs what
// its items need.
template <typename T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr size_t kLargePage = platform::kLargePageBytes;
  // Items per chunk: a power of two, so that an index splits by shifts, and
  // as few as fill whole large pages (three for items of 24 bytes).
  static constexpr size_t kChunk = kLargePage / (sizeof(T) & (~sizeof(T) + 1));
  static constexpr size_t kChunkBytes = kChunk * sizeof(T);
  static constexpr unsigned kShift = std::countr_zero(kChunk);
  static_assert(std::has_single_bit(kChunk) && kChunkBytes % kLargePage == 0);

  size_t size() const { return size_; }

  T& operator[](size_t i) { return chunks_[i >> kShift].get()[i & (kChunk - 1)]; }
  const T& operator[](size_t i) const { return chunks_[i >> kShift].get()[i & (kChunk - 1)]; }

  // Appends `n` items from scratch memory that is not needed afterwards: a
  // large run is moved a large page of the array at a time, each piece of
  // the source given back to the system once copied (before the next page
  // is touched), so that the run is never held twice in full.
  void appendReleasing(T* items, size_t n) {
    if (n * sizeof(T) < kLargePage) {
      append(items, n);
      return;
    }
    while (n > 0) {
      // The items that end within the large page begun (or the one item
      // that crosses into the next).
      size_t at = (size_ & (kChunk - 1)) * sizeof(T) % kLargePage;
      size_t take = (kLargePage - at) / sizeof(T);
      if (take == 0) take = 1;
      if (take > n) take = n;
      append(items, take);
      platform::releasePages(items, take * sizeof(T));
      items += take;
      n -= take;
    }
  }

  void append(const T* items, size_t n) {
    appendEach(n, [items](size_t i) -> const T& { return items[i]; });
  }

  // Appends items[order[0]], ..., items[order[n - 1]].
  template <typename Index>
  void appendGathered(const T* items, const Index* order, size_t n) {
    appendEach(n, [items, order](size_t i) -> const T& { return items[order[i]]; });
  }

 private:
  struct Free {
    size_t bytes;
    void operator()(T* p) const { freeLarge(p, bytes); }
  };
  using Chunk = std::unique_ptr<T, Free>;

  // Storage for `count` items, not initialised (T is trivially copyable).
  // A whole chunk is aligned to a large page and hinted to be backed by one.
  Chunk allocate(size_t count) {
    size_t bytes = count * sizeof(T);
    return Chunk(static_cast<T*>(allocateLarge(bytes)), Free{bytes});
  }

  // Appends item(0), ..., item(n - 1), copied straight to their place.
  template <typename Item>
  void appendEach(size_t n, Item item) {
    for (size_t done = 0; done < n;) {
      size_t offset = size_ & (kChunk - 1);
      size_t take = kChunk - offset;
      if (take > n - done) take = n - done;
      if (size_ < kChunk) {
        growFirst(size_ + take);
      } else if (offset == 0 && (size_ >> kShift) == chunks_.size()) {
        chunks_.push_back(allocate(kChunk));
      }
      T* dst = chunks_[size_ >> kShift].get() + offset;
      for (size_t i = 0; i < take; ++i) dst[i] = item(done + i);
      done += take;
      size_ += take;
    }
  }

  void growFirst(size_t needed) {
    if (needed <= firstCapacity_) return;
    size_t capacity = firstCapacity_ == 0 ? 64 : firstCapacity_;
    while (capacity < needed) capacity *= 2;
    // Past a quarter of a large page, a whole chunk: it is backed by large
    // pages, which cost less than the many small page faults of filling the
    // rest (and only the large pages written are touched).
    if (capacity * sizeof(T) > kLargePage / 4) capacity = kChunk;
    Chunk chunk = allocate(capacity);
    for (size_t i = 0; i < size_; ++i) chunk.get()[i] = chunks_[0].get()[i];
    if (chunks_.empty()) chunks_.emplace_back();
    chunks_[0] = std::move(chunk);
    firstCapacity_ = capacity;
  }

  std::vector<Chunk> chunks_;
  size_t size_ = 0;
  size_t firstCapacity_ = 0;  // items the first chunk can hold
};

}  // namespace support

#endif  // QBS_SUPPORT_CHUNKED_ARRAY_H_
