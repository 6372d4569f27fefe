// JSON numbers: from a literal to the nearest double, and from a double to
// its shortest text.
#ifndef QBS_JSON_JSON_NUMBER_H_
#define QBS_JSON_JSON_NUMBER_H_

#include <string>
#include <string_view>

namespace json {

// Converts `literal`, which must follow the JSON number grammar, to the
// nearest double (of two equally near, the one with an even last mantissa
// bit). A literal too small for a double gives zero with its sign. Returns
// false, leaving `*out` alone, when the literal is too large for a double.
bool parseNumber(std::string_view literal, double* out);

// Appends `x` in its shortest form: the fewest significant digits that read
// back as `x`, in plain notation (`-0`, `0.000001`, `100000000000000000000`)
// or, when x is not zero and below 1e-6 or at least 1e21 in magnitude, in
// exponent notation (`1e-7`, `1.5e+21`). Fails, with `*err` set and nothing
// appended, for a value that is not finite.
bool appendNumber(double x, std::string* out, std::string* err);

// Writes the finite `x` in that form at `out`, which has room for
// kMaxNumberText bytes; returns the end of what was written.
inline constexpr size_t kMaxNumberText = 32;
char* formatNumber(double x, char* out);

// The general conversions alone, without the quick cases that parseNumber
// and formatNumber take for common short numbers; they give the same
// results. Tests compare the two.
bool parseNumberGeneral(std::string_view literal, double* out);
char* formatNumberGeneral(double x, char* out);

}  // namespace json

#endif  // QBS_JSON_JSON_NUMBER_H_
