// The pure core of the project-file target: puts a version text into every
// Version element that stands inside a PropertyGroup of an MSBuild project
// file, and re-serialises everything else token by token (xml_reader.h,
// xml_writer.h), so the result is the same document in the writer's form.
//
// The property-group flag is a switch, not a depth: a PropertyGroup start
// tag sets it and a PropertyGroup end tag clears it, so an inner group's end
// clears it for the rest of the outer group. A Version start tag (local name,
// any namespace) while the flag is set is written as it was read, followed by
// the version text as its only content and its end tag; everything the
// element held is dropped and the flag is left as it was. Local names are
// compared exactly.
//
// A UTF-8 byte-order mark at the start (byte_order_mark.h) is copied as the
// first three bytes and is not part of the document, so an XML declaration
// right after it is accepted; whitespace or a comment before a declaration
// is still refused by the writer.
#ifndef QBS_TARGETS_PROJECT_FILE_H_
#define QBS_TARGETS_PROJECT_FILE_H_

#include <string>
#include <string_view>

#include "support/byte_sink.h"

namespace targets {

struct ProjectRewrite {
  enum class Outcome {
    kDone,          // *out was handed the whole new document
    kReadError,     // the reader failed while copying
    kVersionError,  // the reader failed inside a Version element being
                    // replaced, or the writer failed on its replacement
    kRefused,       // the writer refused a copied token
  };
  Outcome outcome = Outcome::kDone;
  std::string error;  // the reader's or writer's error text
};

// How the rewrite runs; the output is the same either way.
struct ProjectRewriteOptions {
  // Copy the plain stretches between the elements the rewrite looks at
  // straight from the reader into the writer (xml_plain_copy.h) rather than
  // token by token. Off only to compare the two.
  bool copyPlainRuns = true;
};

// Rewrites the project file `input` with `version` in its Version elements,
// handing the new document to *out in pieces as it is made, so it is never
// held whole. Unless the outcome is kDone, *out was handed a partial
// document that must not be used. The rewrite always runs to its end or to
// its own error: once *out refuses bytes it is handed nothing more, and
// with `out` null nothing is handed at all, so the outcome still tells
// whether the document could be rewritten (the sink keeps its own account
// of a refusal).
ProjectRewrite rewriteProjectFile(std::string_view input, std::string_view version,
                                  support::ByteSink* out,
                                  const ProjectRewriteOptions& options = {});

}  // namespace targets

#endif  // QBS_TARGETS_PROJECT_FILE_H_
