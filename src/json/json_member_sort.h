// Member order of a JSON object: ascending byte order of the keys, each key
// once (the last member with a key wins). The reader puts every object in
// this order as it closes, which makes lookup a binary search and lets the
// writer write members as they stand.
#ifndef QBS_JSON_JSON_MEMBER_SORT_H_
#define QBS_JSON_JSON_MEMBER_SORT_H_

#include <cstddef>

#include "json/json.h"
#include "support/chunked_array.h"

namespace json {

// Appends the `n` members at `first`, whose keys are texts of `doc`, to
// `store` in order, leaving out every member whose key occurs again later
// (the last one wins); returns the number appended. The members at `first`
// are scratch: they may be reordered, and the pages of a large object's
// given back to the system, so they must not be read afterwards.
size_t storeSortedMembers(const Document& doc, Member* first, size_t n,
                          support::ChunkedArray<Member>* store);

}  // namespace json

#endif  // QBS_JSON_JSON_MEMBER_SORT_H_
