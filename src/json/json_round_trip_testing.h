// For the JSON tests: a document read and written back in one call.
#ifndef QBS_JSON_JSON_ROUND_TRIP_TESTING_H_
#define QBS_JSON_JSON_ROUND_TRIP_TESTING_H_

#include <string>

#include "json/json.h"

namespace json::testing {

// Reads `in` and writes it back; returns the bytes or "ERROR: " and the text.
inline std::string roundTrip(const std::string& in) {
  Document doc;
  std::string err;
  if (!readJson(in, &doc, &err)) return "ERROR: " + err;
  std::string out;
  if (!writeJson(doc, &out, &err)) return "WRITE ERROR: " + err;
  return out;
}

}  // namespace json::testing

#endif  // QBS_JSON_JSON_ROUND_TRIP_TESTING_H_
