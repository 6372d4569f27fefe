// Stamps any script with any define name and checks the result against a
// model written from the rules of the installer-script writer alone, with
// nothing of the code under test: its own line cutting, define-line test,
// UTF-8 reading and case folding (taken from Debian's unicode-data, the
// C and S entries of CaseFolding.txt, which the setup installs).
//
// The rules: a UTF-8 byte-order mark at the start stays the first three
// bytes, and the first line begins after it. Lines end at LF; one CR right
// before it goes with it, and one CR ending the last line too. A define line
// begins with the bytes "#define"; its name is the second piece of the line
// cut at every single blank (' '), so it needs a blank. A define whose name
// equals the wanted one under simple case folding (character by character,
// the same number of characters; a byte that is not valid UTF-8 matches
// only itself) becomes the marker line and `#define NAME "VERSION"`. Marker
// lines go. Every line comes out with CR LF. When nothing matched, the
// marker and the define go on top (after the mark).
//
// Input: the first byte is the name's length (modulo 16, at most what is
// left), then the name, then the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "case_folding_file.h"
#include "targets/inno_script.h"

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr std::string_view kMarker = ";version number set by Quillbrookstamp.";

std::unordered_map<char32_t, char32_t>& foldings() {
  static std::unordered_map<char32_t, char32_t> map;
  return map;
}

bool loadFoldings() {
  if (!testing_util::readCaseFolding(&foldings())) return false;
  return foldings().size() > 1000;
}

// One character of a name: a folded code point, or a byte that is not part
// of valid UTF-8 (kept apart from code points by the bit above Unicode).
using Unit = uint32_t;
constexpr Unit kRawByte = 0x80000000;

// The name as units: each valid UTF-8 sequence (shortest form, no
// surrogates, at most U+10FFFF) is one folded character, each other byte
// a unit of its own.
std::vector<Unit> units(std::string_view s) {
  std::vector<Unit> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = len > 0 && i + len <= s.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto cont = static_cast<unsigned char>(s[i + k]);
      valid = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && c >= kLeast[len] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (!valid) {
      out.push_back(kRawByte | b);
      ++i;
      continue;
    }
    auto folded = foldings().find(c);
    out.push_back(folded == foldings().end() ? c : folded->second);
    i += len;
  }
  return out;
}

// The pieces of `line` cut at every blank.
std::vector<std::string_view> pieces(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t blank = line.find(' ');
    out.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) return out;
    line.remove_prefix(blank + 1);
  }
}

std::string model(std::string_view script, std::string_view name, std::string_view version) {
  const bool marked = script.substr(0, kMark.size()) == kMark;
  if (marked) script.remove_prefix(kMark.size());
  const std::string define = std::string(kMarker) + "\r\n#define " + std::string(name) + " \"" +
                             std::string(version) + "\"\r\n";
  const std::vector<Unit> wanted = units(name);
  std::string body;
  bool found = false;
  size_t pos = 0;
  while (pos < script.size()) {
    size_t lf = script.find('\n', pos);
    size_t end = lf == std::string_view::npos ? script.size() : lf;
    std::string_view line = script.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? script.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == kMarker) continue;
    const std::vector<std::string_view> cut = pieces(line);
    if (line.substr(0, 7) == "#define" && cut.size() >= 2 && units(cut[1]) == wanted) {
      body += define;
      found = true;
    } else {
      body += std::string(line) + "\r\n";
    }
  }
  return (marked ? std::string(kMark) : std::string()) + (found ? body : define + body);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!loadFoldings()) {
    std::fprintf(stderr, "inno_script_fuzz: %s is needed (Debian's unicode-data)\n",
                 testing_util::kCaseFoldingFile);
    std::exit(1);
  }
  return 0;
}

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
