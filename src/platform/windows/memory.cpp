#include "platform/memory.h"

namespace platform {

// Large pages on Windows need a privilege that a console tool should not
// ask for; ordinary pages serve.
void preferLargePages(void*, size_t) {}

// Pages are kept until the memory is freed.
void releasePages(void*, size_t) {}

}  // namespace platform
