// The two properties of the XML round trip, checked on any input by the
// corpus test (xml_roundtrip_test.cpp) and the fuzz target (fuzz/xml_fuzz.cpp):
//
//  1. For an input the reader accepts, the writer's output read again gives
//     the same tokens, apart from what writing is meant to change: adjacent
//     character data merge (CDATA becomes text) and empty text vanishes;
//     default namespace declarations may be added, dropped or emptied (the
//     resolved namespace of every element must stay the same); prefix
//     declarations may be added (every one of the source stays, in order).
//     Writing that output again gives the same bytes.
//  2. The project-file rewrite run on its own output changes nothing but the
//     version text.
//  3. Writing what the reader gives as it reads it, the writer's copies of
//     the tokens' sources give the same bytes, or the same refusal, as the
//     tokens spelled out anew with their sources cleared.
//  4. The project-file rewrite gives the same outcome, error text and bytes
//     with its plain stretches copied (xml_plain_copy.h) as token by token.
//
// Known exceptions, skipped: the writer refuses an XML declaration after
// other bytes (as documented); and cutting a comment out of a directive can
// join what was around it into a new "<!--", which a second read cuts again
// (or which the writer refuses when it is left unclosed), or leave a text
// that starts with "-" or "[", which the writer refuses (written, it would
// read back as a comment or CDATA section, or not at all).
#ifndef QBS_TESTS_XML_PROPERTIES_H_
#define QBS_TESTS_XML_PROPERTIES_H_

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer_sink.h"
#include "targets/project_file.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"
#include "xml_token_text.h"

namespace testing_util {

// Reads every token of `input`; false (with *err) when the reader rejects it.
inline bool readOwnedTokens(std::string_view input, std::vector<OwnedToken>* out,
                            std::string* err) {
  xml::XmlReader reader(input);
  xml::Token t;
  for (;;) {
    xml::XmlReader::Status s = reader.next(&t);
    if (s == xml::XmlReader::Status::kEnd) return true;
    if (s == xml::XmlReader::Status::kError) {
      *err = reader.error();
      return false;
    }
    out->emplace_back(t);
  }
}

// The tokens in the form that writing and reading again must keep (see 1.).
// Prefix declarations of each start tag go to *decls, one entry per token.
inline std::vector<std::string> comparableTokens(const std::vector<OwnedToken>& tokens,
                                                 std::vector<std::vector<std::string>>* decls) {
  std::vector<std::string> out;
  std::string text;
  bool inText = false;
  auto flush = [&] {
    if (inText && !text.empty()) {
      out.push_back("T(" + text + ")");
      decls->emplace_back();
    }
    text.clear();
    inText = false;
  };
  for (OwnedToken owned : tokens) {
    if (owned.kind == xml::TokenKind::kCharData) {
      text += owned.text;
      inText = true;
      continue;
    }
    flush();
    std::vector<std::string> tagDecls;
    if (owned.kind == xml::TokenKind::kStartElement) {
      std::vector<OwnedToken::OwnedAttr> kept;
      for (const OwnedToken::OwnedAttr& a : owned.attrs) {
        if (a.space.empty() && a.local == "xmlns") continue;
        if (a.space == xml::kXmlnsNamespace) {
          tagDecls.push_back(a.local + "=" + a.value);
        } else {
          kept.push_back(a);
        }
      }
      owned.attrs = kept;
    }
    out.push_back(tokenText(owned.token()));
    decls->push_back(tagDecls);
  }
  flush();
  return out;
}

inline bool isSubsequence(const std::vector<std::string>& part,
                          const std::vector<std::string>& whole) {
  size_t i = 0;
  for (const std::string& s : whole) {
    if (i < part.size() && part[i] == s) ++i;
  }
  return i == part.size();
}

// Writes the tokens; false (with *err and the refused token) on a refusal.
inline bool writeOwnedTokens(std::vector<OwnedToken>& tokens, testing_util::BufferSink* out,
                             std::string* err, const OwnedToken** refused) {
  xml::XmlWriter writer(out);
  for (OwnedToken& t : tokens) {
    if (!writer.write(t.token(), err)) {
      *refused = &t;
      return false;
    }
  }
  return writer.flush();
}

// Reads `input` and writes each token as it is read, with its source or
// (`spell`) with the source cleared. The output, then the refusal or the
// reader's error.
inline std::string streamThroughWriter(std::string_view input, bool spell) {
  xml::XmlReader reader(input);
  testing_util::BufferSink out;
  xml::XmlWriter writer(&out);
  xml::Token t;
  std::string err;
  for (;;) {
    xml::XmlReader::Status s = reader.next(&t);
    if (s == xml::XmlReader::Status::kEnd) break;
    if (s == xml::XmlReader::Status::kError) {
      err = "read: " + reader.error();
      break;
    }
    if (spell) t.source = {};
    if (!writer.write(t, &err)) {
      err = "refused: " + err;
      break;
    }
  }
  writer.flush();
  return std::string(out.view()) + "\n" + err;
}

// The project-file rewrite of `input` as one text: outcome, error, output.
inline std::string rewriteText(std::string_view input, bool copyPlainRuns) {
  testing_util::BufferSink out;
  targets::ProjectRewrite r =
      targets::rewriteProjectFile(input, "1.2.3", &out, {.copyPlainRuns = copyPlainRuns});
  return std::to_string(static_cast<int>(r.outcome)) + "\n" + r.error + "\n" +
         std::string(out.view());
}

// Empty when the properties hold for `input`, else what broke them.
inline std::string checkXmlProperties(std::string_view input) {
  std::string copied = streamThroughWriter(input, false);
  std::string spelled = streamThroughWriter(input, true);
  if (copied != spelled) {
    return "copied sources differ from the tokens spelled out:\n" + copied + "\n" + spelled;
  }
  std::string runs = rewriteText(input, true);
  std::string tokens = rewriteText(input, false);
  if (runs != tokens) {
    return "the rewrite with plain stretches copied differs:\n" + runs + "\n" + tokens;
  }

  std::vector<OwnedToken> source;
  std::string err;
  if (!readOwnedTokens(input, &source, &err)) return "";

  bool joinedComments = false;
  for (const OwnedToken& t : source) {
    if (t.kind == xml::TokenKind::kDirective &&
        (t.text.find("<!--") != std::string::npos || t.text.starts_with("-") ||
         t.text.starts_with("["))) {
      joinedComments = true;
    }
  }

  testing_util::BufferSink written;
  const OwnedToken* refused = nullptr;
  if (!writeOwnedTokens(source, &written, &err, &refused)) {
    if (refused->kind == xml::TokenKind::kProcInst && refused->target == "xml") return "";
    if (joinedComments) return "";
    return "writer refused a token the reader gave: " + err;
  }
  std::string output(written.view());

  std::vector<OwnedToken> again;
  if (!readOwnedTokens(output, &again, &err)) return "output not readable: " + err + "\n" + output;
  if (!joinedComments) {
    std::vector<std::vector<std::string>> declsBefore, declsAfter;
    std::vector<std::string> before = comparableTokens(source, &declsBefore);
    std::vector<std::string> after = comparableTokens(again, &declsAfter);
    if (before.size() != after.size()) return "token count differs\n" + output;
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] != after[i]) return "token differs: " + before[i] + " vs " + after[i];
      if (!isSubsequence(declsBefore[i], declsAfter[i])) {
        return "prefix declarations lost at " + before[i] + "\n" + output;
      }
    }
    // Each start tag holds every attribute name once, where the source tag
    // did (names as resolved; equal written names resolve alike).
    std::vector<const OwnedToken*> tagsBefore, tagsAfter;
    for (const OwnedToken& t : source) {
      if (t.kind == xml::TokenKind::kStartElement) tagsBefore.push_back(&t);
    }
    for (const OwnedToken& t : again) {
      if (t.kind == xml::TokenKind::kStartElement) tagsAfter.push_back(&t);
    }
    auto distinct = [](const OwnedToken& t) {
      std::set<std::pair<std::string, std::string>> names;
      for (const OwnedToken::OwnedAttr& a : t.attrs) {
        if (!names.insert({a.space, a.local}).second) return false;
      }
      return true;
    };
    for (size_t i = 0; i < tagsBefore.size(); ++i) {
      if (distinct(*tagsBefore[i]) && !distinct(*tagsAfter[i])) {
        return "an attribute name repeats in the output of <" + tagsBefore[i]->local + ">\n" +
               output;
      }
    }

    testing_util::BufferSink rewritten;
    if (!writeOwnedTokens(again, &rewritten, &err, &refused)) {
      return "writer refused its own output: " + err;
    }
    if (rewritten.view() != output) {
      return "second write differs:\n" + output + "\n" + std::string(rewritten.view());
    }
  }

  // 2. The project-file rewrite is stable on its own output.
  testing_util::BufferSink first;
  targets::ProjectRewrite r = targets::rewriteProjectFile(input, "1.2.3", &first);
  if (r.outcome == targets::ProjectRewrite::Outcome::kReadError ||
      r.outcome == targets::ProjectRewrite::Outcome::kVersionError) {
    return "rewrite failed on input the reader accepts: " + r.error;
  }
  if (r.outcome == targets::ProjectRewrite::Outcome::kRefused || joinedComments) return "";
  testing_util::BufferSink same, other, back;
  if (targets::rewriteProjectFile(first.view(), "1.2.3", &same).outcome !=
          targets::ProjectRewrite::Outcome::kDone ||
      same.view() != first.view()) {
    return "second rewrite changed the file:\n" + std::string(first.view()) + "\n" +
           std::string(same.view());
  }
  if (targets::rewriteProjectFile(first.view(), "40.50.60", &other).outcome !=
          targets::ProjectRewrite::Outcome::kDone ||
      targets::rewriteProjectFile(other.view(), "1.2.3", &back).outcome !=
          targets::ProjectRewrite::Outcome::kDone ||
      back.view() != first.view()) {
    return "a rewrite with another version changed more than the version:\n" +
           std::string(first.view()) + "\n" + std::string(other.view());
  }
  return "";
}

}  // namespace testing_util

#endif  // QBS_TESTS_XML_PROPERTIES_H_
