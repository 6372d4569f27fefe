// Formats any template with any argument: no crash, no read outside the
// input, and the output stays within the bound that the width limit gives.
//
// Input: the first byte is the argument's length (modulo 64, at most what is
// left), then the argument, then the template.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "targets/template_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Every placeholder may pad by up to a million characters; longer
  // templates only make each run slower without reaching new code.
  if (size > 512) return 0;
  const size_t argLen = std::min<size_t>(data[0] % 64, size - 1);
  const std::string_view arg(reinterpret_cast<const char*>(data) + 1, argLen);
  const std::string_view tmpl(reinterpret_cast<const char*>(data) + 1 + argLen, size - 1 - argLen);

  std::string out;
  (void)targets::formatTemplate(tmpl, arg, &out);

  // Each placeholder gives at most a full width of padding, or the argument
  // escaped (at most 10 bytes for each byte of it) with a few error texts.
  const size_t placeholders = static_cast<size_t>(std::count(tmpl.begin(), tmpl.end(), '%'));
  const size_t perPlaceholder =
      static_cast<size_t>(targets::kMaxTemplateWidth) + 10 * arg.size() + 64;
  const size_t bound = tmpl.size() + placeholders * perPlaceholder + arg.size() + 32;
  if (out.size() > bound) std::abort();

  // Without a placeholder the template comes back as it is, then the argument.
  if (placeholders == 0 && out != std::string(tmpl) + "%!(EXTRA string=" + std::string(arg) + ")") {
    std::abort();
  }
  return 0;
}
