// For the JSON tests, fuzz targets and benches: documents read from and
// written to strings, and a document read and written back in one call.
#ifndef QBS_JSON_JSON_ROUND_TRIP_TESTING_H_
#define QBS_JSON_JSON_ROUND_TRIP_TESTING_H_

#include <memory>
#include <string>
#include <utility>

#include "json/json.h"
#include "support/byte_sink.h"

namespace json {

// Reads `input` as readJson() does, the document keeping the string.
inline bool readJson(std::string input, Document* doc, std::string* err) {
  auto held = std::make_shared<std::string>(std::move(input));
  return readJson(InputBytes{held->data(), held->size(), held}, doc, err);
}

// Encodes `doc` into `*out` (replacing what it held), which is empty on
// failure.
inline bool writeJson(const Document& doc, std::string* out, std::string* err) {
  out->clear();
  support::StringSink sink(out);
  bool ok = writeJson(doc, sink, err);
  if (!ok) out->clear();
  return ok;
}

}  // namespace json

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
