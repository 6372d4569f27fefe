#include "targets/project_file.h"

#include "targets/byte_order_mark.h"
#include "xml/xml_plain_copy.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace targets {

using xml::Token;
using xml::TokenKind;
using xml::XmlReader;

namespace {

// Stands between the XML writer and the caller's sink: it takes every byte,
// so the writer never stops for a refusal, and hands bytes on only while
// the caller's sink takes them.
class UntilRefused final : public support::ByteSink {
 public:
  explicit UntilRefused(support::ByteSink* out) : out_(out) {}
  bool write(std::string_view bytes) override {
    if (out_ != nullptr && !out_->write(bytes)) out_ = nullptr;
    return true;
  }

 private:
  support::ByteSink* out_;
};

}  // namespace

// The elements the rewrite must see as tokens.
constexpr std::string_view kWatched[] = {"PropertyGroup", "Version"};

ProjectRewrite rewriteProjectFile(std::string_view input, std::string_view version,
                                  support::ByteSink* out, const ProjectRewriteOptions& options) {
  using Outcome = ProjectRewrite::Outcome;
  ProjectRewrite result;
  UntilRefused sink(out);
  // A byte-order mark is the file's signature: it goes out first, and the
  // writer counts only what follows it, so an XML declaration right after
  // the mark is still the first token written.
  size_t mark = byteOrderMarkSize(input);
  if (mark != 0) sink.write(input.substr(0, mark));
  XmlReader reader(input.substr(mark));
  xml::XmlWriter writer(&sink);
  bool inPropertyGroup = false;
  Token token;
  std::string error;
  auto fail = [&](Outcome outcome, std::string text) {
    result.outcome = outcome;
    result.error = std::move(text);
    return result;
  };

  for (;;) {
    if (options.copyPlainRuns) xml::copyPlainTokens(&reader, &writer, kWatched);
    XmlReader::Status status = reader.next(&token);
    if (status == XmlReader::Status::kEnd) break;
    if (status == XmlReader::Status::kError) return fail(Outcome::kReadError, reader.error());
    if (token.kind == TokenKind::kEndElement && token.name.local == "PropertyGroup") {
      inPropertyGroup = false;
    }
    bool replace = false;
    if (token.kind == TokenKind::kStartElement) {
      if (token.name.local == "PropertyGroup") inPropertyGroup = true;
      replace = inPropertyGroup && token.name.local == "Version";
    }
    if (!replace) {
      if (!writer.write(token, &error)) return fail(Outcome::kRefused, error);
      continue;
    }

    // The start tag goes out as it was read (its views last only until the
    // next token); should the rest of the element fail to read, the caller
    // drops the whole output anyway.
    if (!writer.write(token, &error)) return fail(Outcome::kVersionError, error);
    for (size_t depth = 0;;) {
      status = reader.next(&token);
      if (status != XmlReader::Status::kToken) {
        // The element is open, so the reader cannot report a clean end here.
        return fail(Outcome::kVersionError, reader.error());
      }
      if (token.kind == TokenKind::kStartElement) {
        ++depth;
      } else if (token.kind == TokenKind::kEndElement && depth-- == 0) {
        break;
      }
    }
    // The version text holds only digits, "." and "-", which need no escape
    // in either form.
    Token text;
    text.kind = TokenKind::kCharData;
    text.text = version;
    if (!writer.write(text, &error) || !writer.write(token, &error)) {
      return fail(Outcome::kVersionError, error);
    }
  }
  writer.flush();  // the sink takes every byte
  return result;
}

}  // namespace targets
