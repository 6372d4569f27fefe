// Memory hints for the few large buffers of a run: a file read whole, the
// document built from it and the bytes written back. Touching fresh memory
// one small page at a time is costly on some systems (notably in virtual
// machines, where every page fault leaves the guest); a buffer backed by
// large pages needs a small fraction of those faults.
#ifndef QBS_PLATFORM_MEMORY_H_
#define QBS_PLATFORM_MEMORY_H_

#include <cstddef>

namespace platform {

// The size and alignment of a large page where the system has them.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;

// Hints that the memory [data, data + bytes), not yet written, is best
// backed by large pages. Only whole large pages inside the range are
// affected, and the bytes are unchanged. A hint only: it may do nothing.
void preferLargePages(void* data, size_t bytes);

// Tells that the bytes of [data, data + bytes), memory the caller holds, are
// no longer needed: the whole pages inside the range may be given back to the
// system, and read as zeros when next touched. The memory stays the
// caller's. A hint only: it may do nothing.
void releasePages(void* data, size_t bytes);

}  // namespace platform

#endif  // QBS_PLATFORM_MEMORY_H_
