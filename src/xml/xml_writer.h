// Writes XML tokens (xml.h) into a ByteSink, with no whitespace,
// indentation or line break of its own.
//
//   start tag        "<" local name; ` xmlns="N"` when the element's
//                    namespace N differs from its parent's (see below);
//                    then each attribute as ` name="value"`
//   end tag          "</" local name ">"
//   character data   escaped: & < > " ' tab CR as &amp; &lt; &gt; &#34; &#39;
//                    &#x9; &#xD;, LF as it is
//   comment          "<!--" text "-->"
//   proc. instr.     "<?" target, " " content when not empty, "?>"
//   directive        "<!" text ">"
// Attribute values and namespace names are escaped like character data and
// LF also becomes &#xA;.
//
// Names and namespaces. Element names are always written without a prefix,
// so the default namespace in scope in the output is the namespace of the
// enclosing element (none at the top). An element declares its namespace,
// as xmlns="N" or xmlns="" right after its name, only where that differs
// from the enclosing element's: the root of a document in namespace N
// carries the one declaration and nothing inside repeats it (MSBuild refuses
// an xmlns attribute on any element but its root). A default declaration of
// the token itself is dropped on an element in a namespace and on one that
// gets xmlns="" from the writer; on any other element in no namespace it is
// written as xmlns="" in its place. The reader then sees the same namespaces.
// Attributes keep their place and value:
//   - in no namespace: the local name;
//   - a prefix declaration (kXmlnsNamespace): "xmlns:" and the local name,
//     as declared in the source; it binds that prefix for what follows;
//   - in the XML namespace: "xml:" and the local name;
//   - in another namespace U: a prefix bound to U in scope is reused when one
//     is (the source's own, usually); otherwise one is made from the last
//     segment of U after the last "/" (trailing "/" removed), "_" when that
//     is empty, not a name or holds ":", "_" in front when it begins with
//     "xml" in any letter case, and "_1", "_2" ... appended while the prefix
//     is bound to another namespace; it is declared as xmlns:P="U" just
//     before the attribute and stays bound inside the element.
// A tag's own declarations are bound before any of its attributes is named.
// Written again after reading, such output comes back byte for byte: every
// declaration the writer adds is then found in the source and reused.
//
// Copying. Where a token carries a source (xml.h), the writer copies those
// bytes instead of spelling the token anew, adding the ">" a start tag's
// source may lack, and only where the source is its form: for a start tag,
// when no namespace declaration is to be written and no attribute has a
// namespace. Sources that follow each other in the input are handed on as
// one piece, so the bytes of a source must stay valid until flush().
//
// Refusals (write() returns false, sets *err and writes nothing): an XML
// declaration (target "xml") after any byte was written; a comment holding
// "-->"; a processing instruction whose target is not a name or whose
// content holds "?>"; a directive whose "<" and ">" outside quotes and
// comments do not pair up; a tag without a name; an end tag that does not
// close the innermost open element.
#ifndef QBS_XML_XML_WRITER_H_
#define QBS_XML_XML_WRITER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/byte_sink.h"
#include "xml/xml.h"

namespace xml {

class XmlReader;

// Copies `n` bytes from `p` to `d` (which do not overlap). Names and short
// texts are most of what the writer copies: those take two overlapping
// fixed-size moves instead of a library call.
inline void copyBytes(char* d, const char* p, size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(d, p, 8);
    std::memcpy(d + n - 8, p + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, p, 4);
    std::memcpy(d + n - 4, p + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) d[i] = p[i];
  } else {
    std::memcpy(d, p, n);
  }
}

class XmlWriter {
 public:
  // Writes into `out`, which must outlive the writer. Bytes the sink took
  // before do not count as written by this writer. Tokens are gathered in
  // the writer's own buffer and handed on in pieces of up to kPieceBytes;
  // flush() hands on the rest.
  explicit XmlWriter(support::ByteSink* out);

  // Writes `token`, or refuses it (see above). Also returns false, with
  // `*err` left empty, once the sink has refused bytes.
  bool write(const Token& token, std::string* err);
  // Hands every byte written so far to the sink. Returns false when the
  // sink refused any.
  bool flush();

  static constexpr size_t kPieceBytes = size_t{64} << 10;

 private:
  friend void copyPlainTokens(XmlReader* reader, XmlWriter* writer,
                              std::span<const std::string_view> watched);

  // Copies of names kept while their element is open, as offsets into
  // arena_ (which may move as it grows).
  struct Span {
    size_t off, len;
  };
  struct OpenElement {
    Span space, local;
    size_t bindings;  // bindings_.size() before the element's own
    size_t arena;     // arena_.size() before the element's names
  };
  struct Binding {
    Span prefix, space;
    size_t shadowed;   // the binding of the same prefix it hides, or npos
    size_t sameSpace;  // the previous binding of the same namespace, or npos
  };
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Index = std::unordered_map<std::string, size_t, StringHash, std::equal_to<>>;

  bool writeToken(const Token& t, std::string* err);
  bool writeStart(const Token& t, std::string* err);
  void writeStartTag(const Token& t, bool declared);
  bool writeEnd(const Token& t, std::string* err);
  // What writeStart and writeEnd keep of an element, for one that was
  // written from its source and needs no declaration.
  void openCopied(std::string_view space, std::string_view local);
  void closeInnermost();
  void writeAttr(std::string_view prefix, std::string_view local, std::string_view value);
  void writeEscaped(std::string_view s, bool attr);

  std::string_view str(Span s) const { return std::string_view(arena_.data() + s.off, s.len); }
  Span keep(std::string_view s);
  void bind(std::string_view prefix, std::string_view space);
  void unbindTo(size_t count);
  bool isBound(std::string_view prefix) const;
  std::string_view boundPrefix(std::string_view space) const;
  std::string newPrefix(std::string_view space) const;

  // The output: bytes gather in [buffer_, next_) until the sink takes them;
  // before them, sources still to be copied in [runStart_, runEnd_).
  void put(const char* p, size_t n) {
    if (runStart_ != runEnd_) putRun();
    copy(p, n);
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put(char c) {
    if (runStart_ != runEnd_) putRun();
    if (next_ == end_) flushBuffer();
    *next_++ = c;
  }
  void putSource(std::string_view s) {
    if (s.data() != runEnd_) {
      putRun();
      runStart_ = s.data();
    }
    runEnd_ = s.data() + s.size();
  }
  void putRun();
  void copy(const char* p, size_t n) {
    if (static_cast<size_t>(end_ - next_) < n) return copyLong(p, n);
    copyBytes(next_, p, n);
    next_ += n;
  }
  void copyLong(const char* p, size_t n);
  void flushBuffer();
  void hand(std::string_view piece);
  bool wroteAny() const { return handed_ || next_ != buffer_.get() || runStart_ != runEnd_; }

  support::ByteSink* out_;
  std::unique_ptr<char[]> buffer_;
  char* next_;
  char* end_;
  const char* runStart_ = nullptr;
  const char* runEnd_ = nullptr;
  bool handed_ = false;  // bytes were handed to the sink
  bool failed_ = false;  // the sink refused bytes
  std::string arena_;
  std::vector<OpenElement> stack_;
  std::vector<Binding> bindings_;
  Index byPrefix_;  // prefix -> the binding in force
  Index bySpace_;   // namespace -> its latest binding
};

}  // namespace xml

#endif  // QBS_XML_XML_WRITER_H_
