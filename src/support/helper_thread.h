// Helper threads of the large-file paths. A helper only saves time: where
// the system refuses a new thread (a process limit, say), the caller does
// the work itself, so nothing fails or gives other bytes for want of one.
//
// A helper is always joined, however its owner leaves (a destroyed
// joinable std::thread would end the process), and what its work throws
// (running out of memory, most likely) is caught on the helper and thrown
// again on the owner's thread by join(), where the run's own handling of
// such failures sees it.
#ifndef QBS_SUPPORT_HELPER_THREAD_H_
#define QBS_SUPPORT_HELPER_THREAD_H_

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace support {

class HelperThread {
 public:
  HelperThread() = default;
  // Joins a helper still running. What its work threw is dropped: the owner
  // is then leaving by an exception of its own, or has had the result it
  // needed without joining.
  ~HelperThread() { joinDroppingFailure(); }
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Starts `work` on a new thread, when `wanted`. Returns false when no
  // thread was wanted or none could be started; then `work` has not run and
  // will not. (Tests pass wanted = false to take the paths of a refused
  // thread.) At most one start per object.
  template <typename Work>
  bool start(bool wanted, Work&& work) {
    if (!wanted) return false;
    try {
      thread_ = std::thread([this, work = std::forward<Work>(work)]() mutable {
        try {
          work();
        } catch (...) {
          thrown_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // True from a successful start() until join().
  bool running() const { return thread_.joinable(); }

  // Waits for the work to end, then throws what it threw, if anything.
  // Does nothing when the helper is not running.
  void join() {
    if (!thread_.joinable()) return;
    thread_.join();
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  }

  // Waits for the work to end and drops what it threw: for an owner's
  // destructor, which must not throw.
  void joinDroppingFailure() noexcept {
    if (thread_.joinable()) thread_.join();
    thrown_ = nullptr;
  }

 private:
  std::thread thread_;
  std::exception_ptr thrown_;  // written by the helper, read after the join
};

}  // namespace support

#endif  // QBS_SUPPORT_HELPER_THREAD_H_
