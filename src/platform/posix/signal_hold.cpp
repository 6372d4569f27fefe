#include "platform/posix/signal_hold.h"

#include <pthread.h>
#include <signal.h>

namespace platform::posix {
namespace {

// Holds are taken by the thread that replaces files; the depth and the mask
// before the first hold belong to it.
thread_local int depth = 0;
thread_local sigset_t before;

}  // namespace

SignalHold::SignalHold() {
  if (depth++ > 0) return;
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigaddset(&stops, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
}

SignalHold::~SignalHold() {
  if (--depth > 0) return;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform::posix
