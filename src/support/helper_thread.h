// Helper threads of the large-file paths. A helper only saves time: where
// the system refuses a new thread (a process limit, say), the caller does
// the work itself, so nothing fails or gives other bytes for want of one.
#ifndef QBS_SUPPORT_HELPER_THREAD_H_
#define QBS_SUPPORT_HELPER_THREAD_H_

#include <system_error>
#include <thread>
#include <utility>

namespace support {

// Starts `work` on a new thread kept in `*thread`, when `wanted`. Returns
// false, leaving `*thread` as it was (not joinable), when no thread was
// wanted or none could be started; then `work` has not run and will not.
// (Tests pass wanted = false to take the paths of a refused thread.)
template <typename Work>
bool startHelperThread(std::thread* thread, bool wanted, Work&& work) {
  if (!wanted) return false;
  try {
    *thread = std::thread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace support

#endif  // QBS_SUPPORT_HELPER_THREAD_H_
