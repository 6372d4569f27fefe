// src/support/ holds the memory helpers of the engines: large-page storage
// (this file, byte_buffer.h, chunked_array.h) and the sink that encoders
// write into (byte_sink.h). Everything is in namespace support. It uses
// src/platform/ for its memory hints only and nothing else of the program:
// the engines in src/json/ and src/xml/ reach the platform's memory through
// it.//
// Vectors for the large scratch arrays of a run (the open members of a JSON
// reader, the keys of a large object being sorted). Storage of a large page
// or more is aligned to large pages and hinted to be backed by them, which
// spares most of the page faults of filling it.
#ifndef QBS_SUPPORT_LARGE_VECTOR_H_
#define QBS_SUPPORT_LARGE_VECTOR_H_

#include <cstddef>
#include <new>
#include <vector>

#include "platform/memory.h"

namespace support {

// The size and alignment of a large page, for users that size their own
// chunks by it.
inline constexpr size_t kLargePageBytes = platform::kLargePageBytes;

// Hints that the memory [data, data + bytes), not yet written, is best
// backed by large pages (for buffers allocated elsewhere, e.g. a string
// reserved to its final size).
inline void preferLargePages(void* data, size_t bytes) { platform::preferLargePages(data, bytes); }

// Gives the whole pages of [data, data + bytes), whose bytes are no longer
// needed, back to the system; they read as zeros when next touched.
inline void releasePages(void* data, size_t bytes) { platform::releasePages(data, bytes); }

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

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: converting, as allocators are

  T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { freeLarge(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace support

#endif  // QBS_SUPPORT_LARGE_VECTOR_H_
