#include "platform/process.h"

namespace platform {

// POSIX systems pass the arguments as bytes; they are taken unchanged.
std::vector<std::string> commandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
