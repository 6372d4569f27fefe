// The "txt" target writer: replaces one numbered line of a text file by a
// line made from a template and the short version text.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "state.h"
#include "targets/lines.h"
#include "targets/targets.h"
#include "targets/template_format.h"
#include "text/quote.h"

void SetTxtVersion() {
  const std::string& path = state::options.file;
  const std::string& prop = state::options.prop;
  platform::writeStdout("changing txt version\n");
  if (prop.empty()) {
    platform::writeStdout("no property found\n");
    return;
  }
  // prop is "INDEX,TEMPLATE"; a further comma ends the template.
  const size_t comma = prop.find(',');
  const std::string_view indexText = std::string_view(prop).substr(0, comma);
  int64_t index = 0;
  std::string err;
  if (!lines::parseLineIndex(indexText, &index, &err)) {
    platform::writeStdout(err + "\n");
    return;
  }
  platform::writeStdout(prop + "\n");
  if (comma == std::string::npos) {
    platform::writeStdout("no template found in property " + quoteText(prop) + "\n");
    return;
  }
  const size_t end = prop.find(',', comma + 1);
  const std::string_view tmpl = std::string_view(prop).substr(
      comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
  const std::string line = formatTemplate(tmpl, state::version.SemanticStringWOPrerelease());

  std::string content;
  if (!platform::readWholeFile(path, &content, &err)) {
    platform::writeStdout(err + "\n");
    return;
  }
  if (!lines::replacePiece(&content, index, line)) {
    const int64_t count = lines::countPieces(content);
    platform::writeStdout("line " + std::to_string(index) + " is out of range: the file has " +
                          std::to_string(count) + (count == 1 ? " line\n" : " lines\n"));
    return;
  }
  if (!platform::replaceFileContents(path, content, &err)) {
    // An open failure leaves the file untouched and is a plain line; a
    // later failure also leaves the old content whole.
    if (err.rfind("open ", 0) == 0) {
      platform::writeStdout(err + "\n");
    } else {
      platform::writeStdout("failed writing txt file: " + err);
    }
  }
}
