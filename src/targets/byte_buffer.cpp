#include "targets/byte_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Asks for huge pages on a large buffer. Filling a 100 MB document page by
// page costs tens of thousands of page faults, which on virtual machines
// take longer than producing the bytes; 2 MB pages need 512 times fewer.
// Only a hint: where the system has no such thing nothing changes.
void adviseHugePages(char* p, size_t n) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (n < 2 * kHuge) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::reserve(size_t n) {
  if (n <= cap_) return;
  void* p = std::realloc(data_, n);
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  cap_ = n;
  adviseHugePages(data_, cap_);
}

void ByteBuffer::grow(size_t extra) {
  size_t need = size_ + extra;
  if (need < size_) throw std::bad_alloc();
  // Half again as much: enough to keep appends amortised, little slack.
  size_t next = cap_ + cap_ / 2 + 64;
  reserve(next > need ? next : need);
}
