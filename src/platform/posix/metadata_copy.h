// Metadata copying: what a replaced file keeps besides its content. Before
// the temporary file is renamed over the old one it gets the old file's
// owner and group (the group alone where the owner cannot be given), every
// extended attribute (POSIX ACLs, security labels, user.*) and last the
// mode with its set-id bits, since changing the owner clears those.
#ifndef QBS_PLATFORM_POSIX_METADATA_COPY_H_
#define QBS_PLATFORM_POSIX_METADATA_COPY_H_

#include <sys/stat.h>

#include "platform/files.h"

namespace platform::posix {

// Gives `to` what `from` (with status `st`) has. Returns 0, or sets `*step`
// and returns the errno of the step that failed; the replacement must then
// be abandoned, so that a stamp never widens or narrows access.
int copyMetadata(int from, const struct stat& st, int to, FileStep* step);

}  // namespace platform::posix

#endif  // QBS_PLATFORM_POSIX_METADATA_COPY_H_
