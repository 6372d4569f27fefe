#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

void preferLargePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t mask = kLargePageBytes - 1;
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  uintptr_t first = (begin + mask) & ~mask;
  uintptr_t end = (begin + bytes) & ~mask;
  // Where transparent large pages are off or unknown the call fails, which
  // only means the hint is not taken.
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void releasePages(void* data, size_t bytes) {
  static const uintptr_t mask = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1;
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  uintptr_t first = (begin + mask) & ~mask;
  uintptr_t end = (begin + bytes) & ~mask;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace platform
