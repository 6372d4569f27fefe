// The resource-definition writer: stamps the current version text at every
// key path listed in `prop` (paths separated by ',', keys by '/') and writes
// the document back in compact canonical form. A path that cannot be
// followed is reported and skipped; the file is written back in any case.
#include <string>
#include <string_view>

#include "targets/json_file.h"
#include "targets/targets.h"

namespace targets {

namespace {

// Calls `fn` with each piece of `text` between `sep` bytes, empty pieces
// included (a text without `sep` is one piece).
template <typename Fn>
void forEachPiece(std::string_view text, char sep, Fn fn) {
  for (;;) {
    size_t at = text.find(sep);
    fn(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

// Follows `path` from the root and replaces the value at its end by
// `version`; prints the key that cannot be followed when that happens and
// returns false.
bool applyPath(platform::Console& console, json::Document* doc, std::string_view path,
               const std::string& version) {
  json::Value* current = &doc->root();
  std::string_view rest = path;
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view key = rest.substr(0, slash);
    json::Value* next = doc->findMember(*current, key);
    bool last = slash == std::string_view::npos;
    if (next == nullptr || (!last && !next->isObject())) {
      std::string msg = "can't find key ";
      msg += key;
      msg += " for property ";
      msg += path;
      console.writeStdout(msg);
      return false;
    }
    if (last) {
      doc->setText(next, version);
      return true;
    }
    current = next;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

TargetOutcome SetGoResVersion(const TargetRequest& r, platform::Console& console,
                              platform::Files& files) {
  console.writeStdout("changing go-winres version\n");
  if (r.prop.empty()) {
    console.writeStdout("no property found\n");
    return kNotWritten;
  }
  json::Document doc;
  if (!loadJsonFile(console, files, r.file, "can't find gores file: ", &doc)) return kNotWritten;
  const std::string version = r.version.SemanticString();
  bool everyPath = true;
  forEachPiece(r.prop, ',', [&](std::string_view keyPath) {
    everyPath &= applyPath(console, &doc, keyPath, version);
    console.writeStdout("\n");
  });
  // The paths that were found are stamped even when others were not.
  const TargetOutcome stored = storeJsonFile(console, files, r.file, doc);
  return everyPath || !stored.written ? stored : kStampedInPart;
}

}  // namespace targets
