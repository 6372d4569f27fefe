#include "platform/console.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

void writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed or broken stream: nothing sensible left to do
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void writeStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }

void writeStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }

void logLine(std::string_view message) {
  time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(stamp);
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  writeStderr(line);
}

void logFatal(std::string_view message) {
  logLine(message);
  exitProcess(1);
}

void exitProcess(int status) { std::_Exit(status); }

}  // namespace platform
