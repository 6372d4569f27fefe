// Test helpers for the XML reader and writer: a compact text form of a token
// stream, and tokens that own their texts.
//
// Text form: a start tag "<NAME ATTR=\"value\" ...>", an end tag "</NAME>",
// character data "T(text)", a comment "C(text)", a processing instruction
// "P(target|content)", a directive "D(text)". NAME is the local name, with
// "{namespace}" in front when it has one ({=xml} and {=xmlns} stand for the
// XML namespace and the namespace of prefix declarations).
#ifndef QBS_TESTS_XML_TOKEN_TEXT_H_
#define QBS_TESTS_XML_TOKEN_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "xml/xml.h"
#include "xml/xml_reader.h"

namespace testing_util {

inline std::string nameText(const xml::Name& n) {
  std::string s;
  if (n.space == xml::kXmlNamespace) {
    s = "{=xml}";
  } else if (n.space == xml::kXmlnsNamespace) {
    s = "{=xmlns}";
  } else if (!n.space.empty()) {
    s.append("{").append(n.space).append("}");
  }
  return s.append(n.local);
}

inline std::string tokenText(const xml::Token& t) {
  using xml::TokenKind;
  // Built by appending: "<" + std::string&& trips a false -Wrestrict in g++ 12.
  std::string s;
  auto wrap = [&s](const char* open, std::string_view a, const char* mid, std::string_view b) {
    s.append(open).append(a).append(mid).append(b).append(")");
    return s;
  };
  switch (t.kind) {
    case TokenKind::kStartElement:
      s.append("<").append(nameText(t.name));
      for (const xml::Attr& a : t.attrs) {
        s.append(" ").append(nameText(a.name)).append("=\"").append(a.value).append("\"");
      }
      return s.append(">");
    case TokenKind::kEndElement:
      return s.append("</").append(nameText(t.name)).append(">");
    case TokenKind::kCharData:
      return wrap("T(", t.text, "", "");
    case TokenKind::kComment:
      return wrap("C(", t.text, "", "");
    case TokenKind::kProcInst:
      return wrap("P(", t.target, "|", t.text);
    case TokenKind::kDirective:
      return wrap("D(", t.text, "", "");
  }
  return "?";
}

struct ReadResult {
  std::string tokens;  // the text form of every token read
  std::string error;   // empty when the input was read to its end
};

inline ReadResult readAllTokens(std::string_view input) {
  ReadResult r;
  xml::XmlReader reader(input);
  xml::Token t;
  for (;;) {
    xml::XmlReader::Status s = reader.next(&t);
    if (s == xml::XmlReader::Status::kEnd) return r;
    if (s == xml::XmlReader::Status::kError) {
      r.error = reader.error();
      return r;
    }
    r.tokens += tokenText(t);
  }
}

// A token with its own storage, for building token streams in tests.
struct OwnedToken {
  struct OwnedAttr {
    std::string space, local, value;
  };
  xml::TokenKind kind = xml::TokenKind::kCharData;
  std::string space, local, target, text;
  std::vector<OwnedAttr> attrs;
  std::vector<xml::Attr> views;

  OwnedToken() = default;
  explicit OwnedToken(const xml::Token& t)
      : kind(t.kind), space(t.name.space), local(t.name.local), target(t.target), text(t.text) {
    for (const xml::Attr& a : t.attrs) {
      attrs.push_back({std::string(a.name.space), std::string(a.name.local), std::string(a.value)});
    }
  }

  // A view of this token; valid while it is neither changed nor moved.
  xml::Token token() {
    views.clear();
    for (const OwnedAttr& a : attrs) views.push_back({{a.space, a.local}, a.value});
    xml::Token t;
    t.kind = kind;
    t.name = {space, local};
    t.attrs = views;
    t.target = target;
    t.text = text;
    return t;
  }
};

inline OwnedToken startTag(std::string space, std::string local,
                           std::vector<OwnedToken::OwnedAttr> attrs = {}) {
  OwnedToken t;
  t.kind = xml::TokenKind::kStartElement;
  t.space = std::move(space);
  t.local = std::move(local);
  t.attrs = std::move(attrs);
  return t;
}
inline OwnedToken endTag(std::string space, std::string local) {
  OwnedToken t;
  t.kind = xml::TokenKind::kEndElement;
  t.space = std::move(space);
  t.local = std::move(local);
  return t;
}
inline OwnedToken textToken(xml::TokenKind kind, std::string text, std::string target = {}) {
  OwnedToken t;
  t.kind = kind;
  t.text = std::move(text);
  t.target = std::move(target);
  return t;
}

}  // namespace testing_util

#endif  // QBS_TESTS_XML_TOKEN_TEXT_H_
