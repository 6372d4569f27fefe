// src/support/ holds the memory helpers of the engines: large-page storage
// (this file, chunked_array.h) and the sink that encoders write into
// (byte_sink.h). Everything is in namespace support. It uses src/platform/
// for its memory hints only and nothing else of the program: the JSON
// engine reaches the platform's memory through it.
//
// Stacks for the large scratch arrays of a run (the keys of a
// large object being sorted; the open containers, members and elements of a
// JSON reader). Storage of a large page
// or more is aligned to large pages and hinted to be backed by them, which
// spares most of the page faults of filling it.
#ifndef QBS_SUPPORT_LARGE_VECTOR_H_
#define QBS_SUPPORT_LARGE_VECTOR_H_

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/memory.h"

namespace support {

// The size and alignment of a large page, for users that size their own
// chunks by it.
inline constexpr size_t kLargePageBytes = platform::kLargePageBytes;

// Storage of `bytes`, not initialised. From a large page on it is aligned
// to large pages and hinted to be backed by them. Freed by freeLarge() with
// the same size.
inline void* allocateLarge(size_t bytes) {
  if (bytes < platform::kLargePageBytes) return ::operator new(bytes);
  void* p = ::operator new (bytes, std::align_val_t{platform::kLargePageBytes});
  platform::preferLargePages(p, bytes);
  return p;
}

inline void freeLarge(void* p, size_t bytes) {
  if (bytes < platform::kLargePageBytes) {
    ::operator delete(p);
  } else {
    ::operator delete (p, std::align_val_t{platform::kLargePageBytes});
  }
}

// A stack of trivially copyable records in large-page storage, for the
// scratch stacks of a reader, which push in their innermost loop: push_back
// is a store and a bound check, inline, and only the growth (doubling, as a
// vector's) is a call. Also the scratch array of a sort, made at its size.
template <typename T>
class LargeStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LargeStack() = default;
  // Holds `n` records, not initialised (to be written through data()).
  explicit LargeStack(size_t n) {
    begin_ = static_cast<T*>(allocateLarge(n * sizeof(T)));
    end_ = limit_ = begin_ + n;
  }
  LargeStack(const LargeStack&) = delete;
  LargeStack& operator=(const LargeStack&) = delete;
  ~LargeStack() {
    if (begin_ != nullptr) freeLarge(begin_, capacity() * sizeof(T));
  }

  void push_back(const T& v) {
    if (end_ == limit_) [[unlikely]] {
      grow();
    }
    *end_++ = v;
  }
  void pop_back() { --end_; }
  // Drops the records from index `n` on (`n` at most size()).
  void resize(size_t n) { end_ = begin_ + n; }

  T* data() { return begin_; }
  T& back() { return end_[-1]; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return end_ == begin_; }

 private:
  size_t capacity() const { return static_cast<size_t>(limit_ - begin_); }

  [[gnu::noinline]] void grow() {
    size_t n = size();
    size_t room = n == 0 ? 1 : 2 * n;
    T* fresh = static_cast<T*>(allocateLarge(room * sizeof(T)));
    if (n > 0) std::memcpy(static_cast<void*>(fresh), begin_, n * sizeof(T));
    freeLarge(begin_, capacity() * sizeof(T));  // none yet: deletes nullptr, which does nothing
    begin_ = fresh;
    end_ = fresh + n;
    limit_ = fresh + room;
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* limit_ = nullptr;
};

}  // namespace support

#endif  // QBS_SUPPORT_LARGE_VECTOR_H_
