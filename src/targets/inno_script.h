// Stamping a version into an installer script: the pure core of the "iss"
// target writer, bytes in and bytes out.
//
// A define line begins with the seven bytes "#define" at its very first byte
// (so "#defined" counts too, a leading blank or tab does not). Its name is
// the second piece when the line is cut at every single blank: the text
// between the first and the second blank, or up to the end of the line.
// Every define line whose name equals the wanted name under simple Unicode
// case folding is replaced by `#define NAME "VERSION"` with a marker comment
// line in front of it. Marker lines already in the script are dropped, so a
// second run gives the same text apart from the version. When nothing
// matched, a marker and a new define go on top. Every line is written back
// with CR LF. A UTF-8 byte-order mark at the start stays the first three
// bytes; the first line begins after it (byte_order_mark.h).
#ifndef QBS_TARGETS_INNO_SCRIPT_H_
#define QBS_TARGETS_INNO_SCRIPT_H_

#include <string>
#include <string_view>

#include "support/byte_sink.h"

namespace inno {

// The marker comment put in front of every define the tool writes.
inline constexpr std::string_view kMarkerLine = ";version number set by Quillbrookstamp.";

// The name piece of `line` when it is a define line that holds a blank;
// returns false for other lines, which are kept as they are. The name may be
// empty ("#define  X": two blanks) and then matches nothing useful.
bool defineNameOf(std::string_view line, std::string_view* name);

// Hands *out the new script for `script` (any bytes; lines as LineReader
// reads them) with the define `name` set to `version`, in pieces as it is
// made: runs of lines that stay as they are go out straight from `script`.
// `name` is written in its own letter case, whatever the case found in the
// script. Returns false when *out refused bytes; it is handed nothing more
// after a refusal.
bool writeStampedInnoScript(std::string_view script, std::string_view name,
                            std::string_view version, support::ByteSink* out);

// The same new script as a string, for small scripts and tests.
std::string stampInnoScript(std::string_view script, std::string_view name,
                            std::string_view version);

}  // namespace inno

#endif  // QBS_TARGETS_INNO_SCRIPT_H_
