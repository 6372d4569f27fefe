// The "txt" target writer: replaces one numbered line of a text file by a
// line made from a template and the short version text.
#include <cstdint>
#include <string>
#include <string_view>

#include "targets/lines.h"
#include "targets/targets.h"
#include "targets/template_format.h"
#include "text/quote.h"

namespace targets {

TargetOutcome SetTxtVersion(const TargetRequest& r, platform::Console& console,
                            platform::Files& files) {
  const std::string& prop = r.prop;
  console.writeStdout("changing txt version\n");
  if (prop.empty()) {
    console.writeStdout("no property found\n");
    return kNotWritten;
  }
  // prop is "INDEX,TEMPLATE"; a further comma ends the template.
  const size_t comma = prop.find(',');
  const std::string_view indexText = std::string_view(prop).substr(0, comma);
  int64_t index = 0;
  std::string err;
  if (!lines::parseLineIndex(indexText, &index, &err)) {
    console.writeStdout(err + "\n");
    return kNotWritten;
  }
  console.writeStdout(prop + "\n");
  if (comma == std::string::npos) {
    console.writeStdout("no template found in property " + quoteText(prop) + "\n");
    return kNotWritten;
  }
  const size_t end = prop.find(',', comma + 1);
  const std::string_view tmpl = std::string_view(prop).substr(
      comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
  std::string line;
  if (!formatTemplate(tmpl, r.version.SemanticStringWOPrerelease(), &line)) {
    console.writeStdout(kTemplateTooLarge);
    return kNotWritten;
  }

  std::string content;
  platform::FileError fileErr;
  if (!files.readWholeFile(r.file, &content, &fileErr)) {
    console.writeStdout(fileErr.text + "\n");
    return kNotWritten;
  }
  if (!lines::replacePiece(&content, index, line)) {
    const int64_t count = lines::countPieces(content);
    console.writeStdout("line " + std::to_string(index) + " is out of range: the file has " +
                        std::to_string(count) + (count == 1 ? " line\n" : " lines\n"));
    return kNotWritten;
  }
  if (!files.replaceFileContents(r.file, content, &fileErr)) {
    // An open failure leaves the file untouched and is a plain line; a
    // later failure also leaves the old content whole.
    if (fileErr.step == platform::FileStep::kOpen) {
      console.writeStdout(fileErr.text + "\n");
    } else {
      console.writeStdout("failed writing txt file: " + fileErr.text);
    }
    return failedWrite(fileErr);
  }
  return kStamped;
}

}  // namespace targets
