// The file steps shared by the writers that edit a JSON file: find, read and
// decode it before the change; encode and replace it after. Each step prints
// its own failure message on the console's standard output (no line end) and
// returns false.
#ifndef QBS_TARGETS_JSON_FILE_H_
#define QBS_TARGETS_JSON_FILE_H_

#include <string>
#include <string_view>

#include "json/json.h"
#include "platform/io.h"
#include "targets/targets.h"

namespace targets {

// Reads and decodes the file at `path` into `*doc`. A missing file prints
// `missingMessage` followed by the path; a read or decoding failure prints
// "failed opening file: ..." or "failed unmarshall json: ...".
bool loadJsonFile(platform::Console& console, platform::Files& files, const std::string& path,
                  std::string_view missingMessage, json::Document* doc);

// Encodes `doc` and replaces the file's content with it, and says what that
// did (kStamped, or failedWrite() of the error: targets.h); prints
// "failed marshall json: ..." or "failed writing json: ..." on failure.
TargetOutcome storeJsonFile(platform::Console& console, platform::Files& files,
                            const std::string& path, const json::Document& doc);

}  // namespace targets

#endif  // QBS_TARGETS_JSON_FILE_H_
