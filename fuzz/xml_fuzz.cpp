// Feeds arbitrary bytes to the XML reader, and what it accepts through the
// writer, the reader again and the project-file rewrite, checking the
// round-trip properties (tests/xml_properties.h). A broken property aborts
// with a description; sanitizers catch memory and undefined-behaviour faults.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/xml_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string failure = testing_util::checkXmlProperties(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
