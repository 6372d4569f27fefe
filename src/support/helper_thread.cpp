#include "support/helper_thread.h"

namespace support {

namespace helper_thread_internal {
std::atomic<int> refusers{0};
}  // namespace helper_thread_internal

}  // namespace support
