// The npm writer's work on one file (read and decode, set the top-level
// version, encode and replace the file durably), with the packed sort of
// large objects or without it, to measure what it gains:
//   json_paths FILE [packed-sort]
// where packed-sort turns it off (every object is sorted by comparing its
// keys). Exits 1 on any failure.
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
    if (std::string_view(argv[i]) == "packed-sort") {
      options = json::LargeFileOptions::simple();
    } else {
      std::fprintf(stderr, "json_paths: unknown path %s\n", argv[i]);
      return 1;
    }
  }
  json::Document doc;
  platform::Console& console = platform::systemConsole();
  platform::Files& files = platform::systemFiles();
  if (!loadJsonFile(console, files, argv[1], "can't find npm file: ", &doc, options)) return 1;
  json::Value* version = doc.findMember(doc.root(), "version");
  if (version == nullptr) return 1;
  doc.setText(version, "1.2.3");
  return storeJsonFile(console, files, argv[1], doc).complete ? 0 : 1;
}
