// Stamps any script with any define name and checks the result against a
// plain model that handles the script one line at a time, so the faster
// walk (runs of unchanged lines copied in one piece) can never differ. A
// leading byte-order mark is the script's signature: the model sets it
// aside and puts it back in front.
//
// Input: the first byte is the name's length (modulo 16, at most what is
// left), then the name, then the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "targets/byte_order_mark.h"
#include "targets/inno_script.h"
#include "text/case_fold.h"

namespace {

std::string model(std::string_view script, std::string_view name, std::string_view version) {
  const std::string_view mark = script.substr(0, byteOrderMarkSize(script));
  script.remove_prefix(mark.size());
  const std::string define = std::string(inno::kMarkerLine) + "\r\n#define " + std::string(name) +
                             " \"" + std::string(version) + "\"\r\n";
  std::string body;
  bool found = false;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t lf = script.find('\n', pos);
    size_t next = lf == std::string_view::npos ? script.size() : lf + 1;
    std::string_view line =
        script.substr(pos, (lf == std::string_view::npos ? script.size() : lf) - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    if (line == inno::kMarkerLine) continue;
    std::string_view defined;
    if (inno::defineNameOf(line, &defined) && text::equalFold(defined, name)) {
      body += define;
      found = true;
    } else {
      body += std::string(line) + "\r\n";
    }
  }
  return std::string(mark) + (found ? body : define + body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t nameLen = std::min<size_t>(data[0] % 16, size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, nameLen);
  const std::string_view script(reinterpret_cast<const char*>(data) + 1 + nameLen,
                                size - 1 - nameLen);
  if (inno::stampInnoScript(script, name, "1.2.3-rc") != model(script, name, "1.2.3-rc")) {
    std::abort();
  }
  return 0;
}
