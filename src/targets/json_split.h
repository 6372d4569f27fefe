// Reading a JSON document in two halves at once, as readJson does for large
// inputs, with the split chosen by the caller: every split point must give
// the document, or the error, of a reading from the start.
#ifndef QBS_TARGETS_JSON_SPLIT_H_
#define QBS_TARGETS_JSON_SPLIT_H_

#include <cstddef>
#include <string>

#include "targets/json.h"

namespace json {

// readJson(), with the second half read from the first comma that ends a
// line at or after byte `from` (none: read from the start alone).
bool readJsonSplitAt(std::string input, size_t from, Document* doc, std::string* err);

}  // namespace json

#endif  // QBS_TARGETS_JSON_SPLIT_H_
