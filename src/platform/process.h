// The process's command line, as the system hands it over.
#ifndef QBS_PLATFORM_PROCESS_H_
#define QBS_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace platform {

// The command-line arguments as UTF-8 texts, the program name first. Called
// once at start-up, before anything is written; a platform that needs to set
// up its console (e.g. binary mode for the standard streams) does it here.
std::vector<std::string> commandLine(int argc, char** argv);

}  // namespace platform

#endif  // QBS_PLATFORM_PROCESS_H_
