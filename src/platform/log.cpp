// The logger, the same on every system: a line on standard error that
// starts with the local date and time.
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace platform {

void logLine(std::string_view message) {
  LocalTime t = localTimeNow();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::string line(stamp);
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  writeStderr(line);
}

}  // namespace platform
