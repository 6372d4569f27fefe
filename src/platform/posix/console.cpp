#include "platform/console.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/posix/system_calls.h"

namespace platform {
namespace {

// Writes all of `text`. An interrupted write, or one that would block (a
// stream set to non-blocking by the caller), is tried again, a bounded number
// of times in a row: a stream that keeps failing is given up like a broken
// one, rather than holding the run forever.
void writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  int tries = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if ((errno == EINTR || errno == EAGAIN) && ++tries <= posix::kRetries) {
        if (errno == EAGAIN) {
          struct pollfd ready = {fd, POLLOUT, 0};
          (void)::poll(&ready, 1, 100);
        }
        continue;
      }
      return;  // a closed or broken stream: nothing sensible left to do
    }
    tries = 0;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }

void writeStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }

LocalTime localTimeNow() {
  time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}


}  // namespace platform
