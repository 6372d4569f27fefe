#include "targets/inno_script.h"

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
  // The marker and define that go on top when no define matches are written
  // last, into room kept free at the front; when a define did match, the
  // room is cut off again. Either way the script is walked once.
  std::string top;
  appendDefine(&top, name, version);
  std::string out;
  // Room for the top, the script and a CR for every line; only rewritten
  // defines longer than the lines they replace can make the string grow.
  const auto lineCount = static_cast<size_t>(lines::countPieces(script));
  out.reserve(top.size() + script.size() + lineCount + 1024);
  out.resize(top.size());

  bool found = false;
  lines::LineReader reader(script);
  std::string_view line;
  while (reader.next(&line)) {
    if (line == kMarkerLine) continue;
    std::string_view defined;
    if (defineNameOf(line, &defined) && text::equalFold(defined, name)) {
      appendDefine(&out, name, version);
      found = true;
      continue;
    }
    out.append(line);
    out.append(kLineEnd);
  }
  if (found) {
    out.erase(0, top.size());
  } else {
    out.replace(0, top.size(), top);
  }
  return out;
}

}  // namespace inno
