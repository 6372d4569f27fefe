// Helper threads of the large-file paths. A helper only saves time: where
// the system refuses a new thread (a process limit, say), the caller does
// the work itself, so nothing fails or gives other bytes for want of one.
#ifndef QBS_SUPPORT_HELPER_THREAD_H_
#define QBS_SUPPORT_HELPER_THREAD_H_

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace support {

namespace helper_thread_internal {
// How many RefuseHelperThreads live.
extern std::atomic<int> refusers;
}  // namespace helper_thread_internal

// Starts `work` on a new thread kept in `*thread`. Returns false, leaving
// `*thread` as it was (not joinable), when no thread could be started; then
// `work` has not run and will not.
template <typename Work>
bool startHelperThread(std::thread* thread, Work&& work) {
  if (helper_thread_internal::refusers.load(std::memory_order_relaxed) > 0) return false;
  try {
    *thread = std::thread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// For tests: while one lives, startHelperThread() starts no thread, as at a
// process limit.
class RefuseHelperThreads {
 public:
  RefuseHelperThreads() { ++helper_thread_internal::refusers; }
  ~RefuseHelperThreads() { --helper_thread_internal::refusers; }
  RefuseHelperThreads(const RefuseHelperThreads&) = delete;
  RefuseHelperThreads& operator=(const RefuseHelperThreads&) = delete;
};

}  // namespace support

#endif  // QBS_SUPPORT_HELPER_THREAD_H_
