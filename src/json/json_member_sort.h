// Member order of a JSON object: ascending byte order of the keys, each key
// once (the last member with a key wins). The reader puts every object in
// this order as it closes, which makes lookup a binary search and lets the
// writer write members as they stand.
#ifndef QBS_JSON_JSON_MEMBER_SORT_H_
#define QBS_JSON_JSON_MEMBER_SORT_H_

#include <cstddef>

#include "json/json.h"

namespace json {

// Orders the `n` members at `first`, whose keys are texts of `doc`, and
// drops every member whose key occurs again later (the last one wins). The
// members kept are left in order at `first`; returns their number.
size_t sortMembers(const Document& doc, Member* first, size_t n);

}  // namespace json

#endif  // QBS_JSON_JSON_MEMBER_SORT_H_
