// Console access: standard output and error, and the logger. Every write
// goes out at once (no buffering in the tool), so lines on the two streams
// appear in the order in which they were produced.
#ifndef QBS_PLATFORM_CONSOLE_H_
#define QBS_PLATFORM_CONSOLE_H_

#include <string_view>

namespace platform {

// Writes the bytes as they are; no line end is added.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);

// Writes a logger line to standard error: the local date and time as
// "YYYY/MM/DD hh:mm:ss", a blank, `message`, and LF unless `message` already
// ends with LF.
void logLine(std::string_view message);

// The local date and time, to the second (for the logger).
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime localTimeNow();

}  // namespace platform

#endif  // QBS_PLATFORM_CONSOLE_H_
