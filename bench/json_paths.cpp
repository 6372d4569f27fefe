// The npm writer's work on one file (read and decode, set the top-level
// version, encode and replace the file durably) with chosen large-file paths
// of the JSON engine turned off, to measure what each of them gains:
//   json_paths FILE [PATH...]
// where each PATH is one of split-read, block-supply, packed-sort,
// split-write, large-buffers, background-write, helper-threads (no helper
// thread can be started), or all (every one of them but packed-sort, whose
// absence makes sorting a large object quadratic). Exits 1 on any failure.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "json/json.h"
#include "platform/io.h"
#include "targets/json_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: json_paths FILE [PATH...]\n");
    return 1;
  }
  json::LargeFileOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string_view off = argv[i];
    constexpr size_t kNever = json::LargeFileOptions::kNever;
    if (off == "split-read") {
      options.splitReadFrom = kNever;
    } else if (off == "block-supply") {
      options.blockSupplyFrom = kNever;
    } else if (off == "packed-sort") {
      options.sortPackedFrom = kNever;
    } else if (off == "split-write") {
      options.splitWriteFrom = kNever;
    } else if (off == "large-buffers") {
      options.largeBuffersFrom = kNever;
    } else if (off == "background-write") {
      options.backgroundWriteFrom = kNever;
    } else if (off == "helper-threads") {
      options.helperThreads = false;
    } else if (off == "all") {
      options = json::LargeFileOptions::simple();
      options.sortPackedFrom = json::LargeFileOptions().sortPackedFrom;
    } else {
      std::fprintf(stderr, "json_paths: unknown path %s\n", argv[i]);
      return 1;
    }
  }
  json::Document doc;
  platform::Console& console = platform::systemConsole();
  platform::Files& files = platform::systemFiles();
  if (!targets::loadJsonFile(console, files, argv[1], "can't find npm file: ", &doc, options))
    return 1;
  json::Value* version = doc.findMember(doc.root(), "version");
  if (version == nullptr) return 1;
  doc.setText(version, "1.2.3");
  return targets::storeJsonFile(console, files, argv[1], doc, options).complete ? 0 : 1;
}
