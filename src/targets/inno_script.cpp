#include "targets/inno_script.h"

#include <cstring>
#include <memory>

#include "support/byte_sink.h"
#include "targets/byte_order_mark.h"
#include "targets/lines.h"
#include "text/case_fold.h"

namespace inno {
namespace {

constexpr std::string_view kDefine = "#define";
constexpr std::string_view kLineEnd = "\r\n";

// Gathers the small pieces of the new script (lines that change and their
// line ends) and hands them to the sink in blocks; a long piece, such as a
// run of unchanged lines, goes to the sink as it is, after what was
// gathered before it. When every line changes (a script with LF line ends)
// this runs once per line, so a line and its CR LF go in with one check.
class Output {
 public:
  explicit Output(support::ByteSink* out) : out_(out), block_(new char[kBlockBytes]) {}

  void put(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > kBlockBytes - used_) {
      flush();
      if (bytes.size() >= kBlockBytes) return hand(bytes);
    }
    std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // `line` followed by CR LF.
  void putLine(std::string_view line) {
    if (line.size() + kLineEnd.size() > kBlockBytes - used_) {
      put(line);
      put(kLineEnd);
      return;
    }
    char* at = block_.get() + used_;
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    used_ += line.size() + kLineEnd.size();
  }
  void putDefine(std::string_view name, std::string_view version) {
    putLine(kMarkerLine);
    put(kDefine);
    put(" ");
    put(name);
    put(" \"");
    put(version);
    putLine("\"");
  }
  // Hands on what is gathered; false when the sink refused any bytes.
  bool flush() {
    if (used_ > 0) hand(std::string_view(block_.get(), used_));
    used_ = 0;
    return !refused_;
  }

 private:
  static constexpr size_t kBlockBytes = size_t{64} << 10;

  void hand(std::string_view bytes) {
    if (!refused_ && !out_->write(bytes)) refused_ = true;
  }

  support::ByteSink* out_;
  std::unique_ptr<char[]> block_;
  size_t used_ = 0;
  bool refused_ = false;
};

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

bool writeStampedInnoScript(std::string_view script, std::string_view name,
                            std::string_view version, support::ByteSink* sink) {
  // The first line begins after a byte-order mark, which stays in front of
  // everything, a new define on top included.
  const std::string_view mark = script.substr(0, targets::byteOrderMarkSize(script));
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

  // Whether the new define goes on top must be known before the first line
  // is written; a define usually stands near the top, so this walk is short.
  bool found = false;
  std::string_view line;
  for (lines::LineReader reader(script); !found && reader.next(&line);) {
    found = kindOf(line) == Kind::kMatch;
  }

  Output out(sink);
  out.put(mark);
  if (!found) out.putDefine(name, version);
  // Lines that come out byte for byte as they stand (kept, and already
  // ending in CR LF) are not copied one by one: they form a run of the
  // script that goes out in one piece, straight from the script, when a
  // line that changes, or the end, is reached.
  const char* runStart = script.data();
  const char* scriptEnd = script.data() + script.size();
  for (lines::LineReader reader(script); reader.next(&line);) {
    const Kind kind = kindOf(line);
    const char* lineEnd = line.data() + line.size();
    if (kind == Kind::kKeep && scriptEnd - lineEnd >= 2 && lineEnd[0] == '\r' &&
        lineEnd[1] == '\n') {
      continue;
    }
    out.put(std::string_view(runStart, static_cast<size_t>(line.data() - runStart)));
    switch (kind) {
      case Kind::kMarker:
        break;
      case Kind::kMatch:
        out.putDefine(name, version);
        break;
      case Kind::kKeep:
        out.putLine(line);
        break;
    }
    runStart = script.data() + reader.position();
  }
  out.put(std::string_view(runStart, static_cast<size_t>(scriptEnd - runStart)));
  return out.flush();
}

std::string stampInnoScript(std::string_view script, std::string_view name,
                            std::string_view version) {
  std::string out;
  support::StringSink sink(&out);
  writeStampedInnoScript(script, name, version, &sink);
  return out;
}

}  // namespace inno
