// A strict streaming XML reader over a whole document in memory.
//
// next() hands out one token at a time (xml.h). Where nothing needs
// unescaping, the token's texts point into the input; otherwise into buffers
// the reader owns. Either way they stay valid until the following next().
//
// What it does to the input:
//  - Character data, CDATA content and attribute values: references to lt,
//    gt, amp, apos, quot and decimal or hexadecimal character references are
//    resolved (not inside CDATA); each CR LF and each lone CR becomes LF; the
//    text must be UTF-8 of characters XML 1.0 allows (references included).
//    A CDATA section comes out as character data.
//  - Comments, processing-instruction content and directives are given byte
//    for byte; a comment inside a directive is cut out of its text.
//  - An empty-element tag gives a start tag and then its end tag.
//  - Names are resolved: `xmlns` declares the default namespace and
//    `xmlns:p` binds p, on the element carrying it and everything inside.
//    Unprefixed element names take the default namespace in scope; unprefixed
//    attributes are in no namespace; `xml:` is the XML namespace; an
//    undeclared prefix stands for a namespace named like the prefix. A
//    declaration `xmlns:p` is itself the attribute p in kXmlnsNamespace; the
//    default declaration is the attribute xmlns in no namespace. A name with
//    more than one colon, with one at its start or end, or whose part after
//    the colon cannot begin a name (p:1x) has no prefix.
//  - An XML declaration must declare version 1.0 (when it names one) and
//    UTF-8 (any letter case, when it names an encoding).
//  - A token's source (xml.h) is set where its input bytes are the writer's
//    form of it: character data without references, CR, tab, ">", '"' or
//    "'"; end tags without a prefix or whitespace; comments; start tags
//    without a prefix or a namespace declaration whose attributes stand
//    after one space each, as name="value" with a value the writer would
//    not escape. CDATA sections, processing instructions and directives
//    have none.
//
// Errors. Well-formedness errors read "XML syntax error on line N: MESSAGE",
// where N is 1 plus the number of LF bytes consumed when the error was found.
// Text that is not UTF-8 or holds a character XML does not allow is found
// once the whole text has been read, so its line is the one where that text
// ends. The declaration checks give "xml: ..." texts without a line. After an
// error or the end every further call gives the same result.
//
// Nesting depth is bounded only by memory: the open elements live on an
// explicit stack.
#ifndef QBS_XML_XML_READER_H_
#define QBS_XML_XML_READER_H_

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/xml.h"

namespace xml {

class XmlWriter;

class XmlReader {
 public:
  enum class Status { kToken, kEnd, kError };

  // The reader keeps a view of `input`, which must outlive it.
  explicit XmlReader(std::string_view input);

  // Fills *token and returns kToken, or returns kEnd (input done, every
  // element closed) or kError (see error()).
  Status next(Token* token);

  // The error text after next() returned kError.
  const std::string& error() const { return error_; }

 private:
  friend void copyPlainTokens(XmlReader* reader, XmlWriter* writer,
                              std::span<const std::string_view> watched);

  static constexpr size_t kNotScratch = ~size_t{0};

  // A text that is either a view of the input (data != nullptr) or the bytes
  // scratch_[off, off + len).
  struct TextRef {
    const char* data = nullptr;
    size_t off = 0;
    size_t len = kNotScratch;
  };
  struct Binding {
    std::string_view prefix;  // empty: the default namespace
    std::string_view value;
    bool owned;       // value lives in ownedValues_
    size_t shadowed;  // the binding of the same prefix it hides, or npos
  };
  struct OpenElement {
    Name name;
    size_t bindings;       // bindings_.size() before the element's own
    std::string_view raw;  // the name as written in the start tag
    uint8_t seen;          // what readName met in it
  };

  bool readToken(Token* t);
  bool readStartTag(Token* t);
  bool readEndTag(Token* t);
  bool readProcInst(Token* t);
  bool readComment(Token* t);
  bool readCData(Token* t);
  bool readDirective(Token* t);
  bool readCharData(Token* t);

  bool readPlainText(char quote, TextRef* out);
  bool readText(char quote, TextRef* out);
  bool readReference(bool* illegal, char32_t* code);
  bool readName(std::string_view* name);
  bool checkName(std::string_view name);
  void skipSpace();
  bool checkDeclaration(std::string_view content);

  void splitName(std::string_view raw, uint8_t seen, Name* name) const;
  void splitPrefix(std::string_view raw, Name* name) const;
  // Inline for the common case, a name without prefix and no default
  // namespace in scope.
  std::string_view resolve(std::string_view prefix, bool isElement) const {
    if (prefix.empty() && (!isElement || current_.empty())) return {};
    return resolveBound(prefix, isElement);
  }
  std::string_view resolveBound(std::string_view prefix, bool isElement) const;
  void closeElement();
  std::string_view view(const TextRef& r) const {
    return r.data != nullptr ? std::string_view(r.data, r.len)
                             : std::string_view(scratch_.data() + r.off, r.len);
  }

  bool syntaxError(const char* at, std::string_view message);
  bool unexpectedEof() { return syntaxError(end_, "unexpected EOF"); }

  const char* begin_;
  const char* p_;
  const char* end_;
  Status status_ = Status::kToken;
  std::string error_;

  bool closePending_ = false;  // an empty-element tag still owes its end tag
  bool popPending_ = false;    // the last token closed stack_.back()
  std::vector<OpenElement> stack_;
  std::vector<Binding> bindings_;
  // The binding in force for each prefix that has one: lookups stay cheap
  // however deep the document nests.
  std::unordered_map<std::string_view, size_t> current_;
  std::deque<std::string> ownedValues_;  // namespace names that were unescaped

  const char* tokenStart_ = nullptr;  // where the current token begins
  uint8_t nameSeen_ = 0;              // what readName met (xml_scan.h kColon, kHigh)
  bool textPlain_ = false;            // the last readText's text is in the writer's form
  std::string scratch_;               // unescaped texts of the current token
  std::vector<Attr> attrs_;           // attributes of the current start tag
  // Values of the current start tag that live in scratch_, by attribute
  // index, until the tag is complete (scratch_ may move while it grows);
  // entries with len kNotScratch are views of the input, already set.
  std::vector<TextRef> attrValues_;
};

}  // namespace xml

#endif  // QBS_XML_XML_READER_H_
