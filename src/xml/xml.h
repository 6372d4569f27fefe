// src/xml/ is the XML engine: tokens, the streaming reader and writer, the
// byte scans they share, and the copying of plain stretches of a document
// from the reader straight into the writer (xml_plain_copy.h). It knows
// nothing of target files, the version or the console, and never touches
// src/platform/: it reads from memory and writes into a support::ByteSink
// (the file's replacement, for instance).
//
// Tokens of the streaming XML reader (xml_reader.h) and writer
// (xml_writer.h), and the character and name rules both of them apply.
//
// A token is a view: its texts point into the reader's input or into buffers
// the reader owns, and stay valid until the reader's next call. The writer
// copies what it has to keep; only a token's source, a view of the input
// itself, it may copy later.
#ifndef QBS_XML_XML_H_
#define QBS_XML_XML_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace xml {

// The namespace that the prefix `xml` always stands for.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// The namespace of the prefix declarations `xmlns:p="..."`: the reader gives
// such an attribute this namespace and the local name p.
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// An element or attribute name after prefix resolution: `space` is the
// namespace name (empty: no namespace), `local` the name without prefix.
struct Name {
  std::string_view space;
  std::string_view local;
};

struct Attr {
  Name name;
  std::string_view value;  // references resolved, line ends normalised
};

enum class TokenKind {
  kStartElement,  // name, attrs
  kEndElement,    // name
  kCharData,      // text (character data and CDATA content)
  kComment,       // text: the bytes between "<!--" and "-->"
  kProcInst,      // target, text: the content after the target's whitespace
  kDirective,     // text: the bytes between "<!" and ">", comments cut out
};

struct Token {
  TokenKind kind = TokenKind::kCharData;
  Name name;
  std::span<const Attr> attrs;
  std::string_view target;
  std::string_view text;
  // Empty, or the input bytes that spelled the token when they are already
  // the writer's form of it (xml_writer.h), so the writer can copy them as
  // they are: for character data, an end tag or a comment the whole form;
  // for a start tag without a prefix or a namespace declaration anywhere in
  // it, the form up to its ">", which the source holds only when it stood
  // right after the last attribute. The reader sets it; it views the
  // reader's input, so it stays valid as long as that input does.
  std::string_view source;
};

// Characters that XML 1.0 allows in text: tab, LF, CR, U+0020 to U+D7FF,
// U+E000 to U+FFFD and U+10000 to U+10FFFF.
inline bool isXmlChar(char32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True when `s` is a name by the XML 1.0 rules: valid UTF-8, a NameStartChar
// (letters, "_", ":" and the other ranges of the recommendation) and then
// NameChars (those, digits, "-", ".", U+00B7 and the combining ranges).
bool isName(std::string_view s);

}  // namespace xml

#endif  // QBS_XML_XML_H_
