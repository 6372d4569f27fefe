#include "targets/inno_script.h"

#include "support/large_vector.h"
#include "targets/byte_order_mark.h"
#include "targets/lines.h"
#include "text/case_fold.h"

namespace inno {
namespace {

constexpr std::string_view kDefine = "#define";
constexpr std::string_view kLineEnd = "\r\n";

void appendDefine(std::string* out, std::string_view name, std::string_view version) {
  out->append(kMarkerLine);
  out->append(kLineEnd);
  out->append(kDefine);
  out->push_back(' ');
  out->append(name);
  out->append(" \"");
  out->append(version);
  out->push_back('"');
  out->append(kLineEnd);
}

}  // namespace

bool defineNameOf(std::string_view line, std::string_view* name) {
  if (line.substr(0, kDefine.size()) != kDefine) return false;
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return false;
  const size_t second = line.find(' ', first + 1);
  *name = line.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  return true;
}

std::string stampInnoScript(std::string_view script, std::string_view name,
                            std::string_view version) {
  // The first line begins after a byte-order mark, which stays in front of
  // everything, a new define on top included.
  const std::string_view mark = script.substr(0, byteOrderMarkSize(script));
  script.remove_prefix(mark.size());
  enum class Kind { kKeep, kMarker, kMatch };
  auto kindOf = [name](std::string_view line) {
    // Most lines start with neither "#" nor ";": decide those on one byte.
    if (line.empty() || (line[0] != '#' && line[0] != ';')) return Kind::kKeep;
    if (line == kMarkerLine) return Kind::kMarker;
    std::string_view defined;
    if (defineNameOf(line, &defined) && text::equalFold(defined, name)) return Kind::kMatch;
    return Kind::kKeep;
  };
  const size_t defineSize = kMarkerLine.size() + kLineEnd.size() + kDefine.size() + 1 +
                            name.size() + 2 + version.size() + 1 + kLineEnd.size();

  // Whether the new define goes on top must be known before the first line
  // is written; a define usually stands near the top, so this walk is short.
  bool found = false;
  std::string_view line;
  for (lines::LineReader reader(script); !found && reader.next(&line);) {
    found = kindOf(line) == Kind::kMatch;
  }

  // Every line gets CR LF, so the result is at most the script, two bytes
  // per line and the new defines. Reserved memory that stays unused is
  // never touched, so the generous bound costs no physical memory.
  const auto lineCount = static_cast<size_t>(lines::countPieces(script));
  std::string out;
  out.reserve(mark.size() + script.size() + 2 * lineCount + 4 * defineSize);
  support::preferLargePages(out.data(), out.capacity());
  out.append(mark);
  if (!found) appendDefine(&out, name, version);
  // Lines that come out byte for byte as they stand (kept, and already
  // ending in CR LF) are not copied one by one: they form a run of the
  // script that is appended in one piece when a line that changes, or the
  // end, is reached.
  const char* runStart = script.data();
  const char* scriptEnd = script.data() + script.size();
  for (lines::LineReader reader(script); reader.next(&line);) {
    const Kind kind = kindOf(line);
    const char* lineEnd = line.data() + line.size();
    if (kind == Kind::kKeep && scriptEnd - lineEnd >= 2 && lineEnd[0] == '\r' &&
        lineEnd[1] == '\n') {
      continue;
    }
    out.append(runStart, static_cast<size_t>(line.data() - runStart));
    switch (kind) {
      case Kind::kMarker:
        break;
      case Kind::kMatch:
        appendDefine(&out, name, version);
        break;
      case Kind::kKeep:
        out.append(line);
        out.append(kLineEnd);
        break;
    }
    runStart = script.data() + reader.position();
  }
  out.append(runStart, static_cast<size_t>(scriptEnd - runStart));
  return out;
}

}  // namespace inno
