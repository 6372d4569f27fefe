#include "targets/inno_script.h"

#include "platform/memory.h"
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
  enum class Kind { kKeep, kMarker, kMatch };
  auto kindOf = [name](std::string_view line) {
    if (line == kMarkerLine) return Kind::kMarker;
    std::string_view defined;
    if (defineNameOf(line, &defined) && text::equalFold(defined, name)) return Kind::kMatch;
    return Kind::kKeep;
  };
  const size_t defineSize = kMarkerLine.size() + kLineEnd.size() + kDefine.size() + 1 +
                            name.size() + 2 + version.size() + 1 + kLineEnd.size();

  // A first walk finds the exact size of the result and whether any define
  // matches, so the result is allocated once, at its final size, and the
  // new define goes on top without moving anything afterwards.
  size_t size = 0;
  bool found = false;
  std::string_view line;
  for (lines::LineReader reader(script); reader.next(&line);) {
    switch (kindOf(line)) {
      case Kind::kMarker:
        break;
      case Kind::kMatch:
        size += defineSize;
        found = true;
        break;
      case Kind::kKeep:
        size += line.size() + kLineEnd.size();
        break;
    }
  }

  std::string out;
  out.reserve(found ? size : size + defineSize);
  platform::preferLargePages(out.data(), out.capacity());
  if (!found) appendDefine(&out, name, version);
  for (lines::LineReader reader(script); reader.next(&line);) {
    switch (kindOf(line)) {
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
  }
  return out;
}

}  // namespace inno
