/*
 * Defines the objects that the header only declares as extern.
 */
#include "state.h"

namespace state {

versionConfig version;
Options options;
std::string versionFilePath;

}  // namespace state
