// Member order of a JSON object: ascending byte order of the keys, each key
// once (the last member with a key wins). The reader puts every object in
// this order as it closes, which makes lookup a binary search and lets the
// writer write members as they stand.
#ifndef QBS_JSON_JSON_MEMBER_SORT_H_
#define QBS_JSON_JSON_MEMBER_SORT_H_

#include <cstddef>

#include "json/json.h"

namespace json {

// Orders the `n` members at `first`, whose keys are texts of `doc`, drops
// every member whose key occurs again later (the last one wins) and appends
// the members kept, in order, to `store`. Returns their number. `first` may
// be reordered.
size_t sortMembers(const Document& doc, Member* first, size_t n,
                   support::ChunkedArray<Member>* store);

}  // namespace json

#endif  // QBS_JSON_JSON_MEMBER_SORT_H_
