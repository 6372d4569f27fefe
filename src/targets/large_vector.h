// Vectors for the large scratch arrays of a run (the open members of a JSON
// reader, the keys of a large object being sorted). Storage of a large page
// or more is aligned to large pages and hinted to be backed by them, which
// spares most of the page faults of filling it.
#ifndef QBS_TARGETS_LARGE_VECTOR_H_
#define QBS_TARGETS_LARGE_VECTOR_H_

#include <cstddef>
#include <new>
#include <vector>

#include "platform/memory.h"

template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT: converting, as allocators are

  static bool large(size_t n) { return n * sizeof(T) >= platform::kLargePageBytes; }

  T* allocate(size_t n) {
    if (!large(n)) return static_cast<T*>(::operator new(n * sizeof(T)));
    void* p = ::operator new (n * sizeof(T), std::align_val_t{platform::kLargePageBytes});
    platform::preferLargePages(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (!large(n)) {
      ::operator delete(p);
    } else {
      ::operator delete (p, std::align_val_t{platform::kLargePageBytes});
    }
  }

  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

#endif  // QBS_TARGETS_LARGE_VECTOR_H_
