// Holding back the catchable stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// while a file is being replaced: they stay pending and act, with their usual
// effect, once the last hold ends. So a stop that is not SIGKILL never
// leaves half a file or a temporary file behind.
#ifndef QBS_PLATFORM_POSIX_SIGNAL_HOLD_H_
#define QBS_PLATFORM_POSIX_SIGNAL_HOLD_H_

namespace platform::posix {

// Holds may nest; the signals come through when the outermost one ends.
// The hold is the calling thread's signal mask, which a thread started
// while it is on would inherit.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_SIGNAL_HOLD_H_
