/*
 * Defines the single program-wide instance of an atomic counter, starting at zero.
 */
#include "targets/helper_thread.h"

namespace helper_thread_internal {
std::atomic<int> refusers{0};
}  // namespace helper_thread_internal
