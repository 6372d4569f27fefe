// The file steps shared by the writers that edit a JSON file: find, read and
// decode it before the change; encode and replace it after. Each step prints
// its own failure message on standard output (no line end) and returns false.
#ifndef QBS_TARGETS_JSON_FILE_H_
#define QBS_TARGETS_JSON_FILE_H_

#include <string>
#include <string_view>

#include "targets/json.h"

// Reads and decodes the file at `path` into `*doc`. A missing file prints
// `missingMessage` followed by the path; a read or decoding failure prints
// "failed opening file: ..." or "failed unmarshall json: ...".
bool loadJsonFile(const std::string& path, std::string_view missingMessage,
                  json::Document* doc);

// Encodes `doc` and replaces the file's content with it; prints
// "failed marshall json: ..." or "failed writing json: ..." on failure.
bool storeJsonFile(const std::string& path, const json::Document& doc);

#endif  // QBS_TARGETS_JSON_FILE_H_
