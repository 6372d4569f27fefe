/*
 * Feeds hand-built tokens to an XmlWriter and compares the bytes that reach a sink, or the refusal
 * message, with literal expectations. The table tests go through writeAll(), which gives each case
 * a new writer, so open elements, bound prefixes and the record of written bytes do not carry over
 * from one case to the next. The remaining tests drive a writer directly, because they look at
 * what happens after a refusal, at how output is cut into pieces, and at a sink that stops
 * accepting. The writer buffers, so a complete result can be read from a sink only after flush().
 */
#include "xml/xml_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffer_sink.h"
#include "xml_token_text.h"

namespace {

using testing_util::endTag;
using testing_util::OwnedToken;
using testing_util::startTag;
using testing_util::textToken;
using xml::TokenKind;

// The writer tells prefix declarations and xml: attributes apart by comparing the attribute's
// namespace with these two values, so the cases have to use exactly them.
const std::string kX = std::string(xml::kXmlNamespace);
const std::string kXmlns = std::string(xml::kXmlnsNamespace);

// Character data with no source attached: the writer spells it out and escapes it. A token with a
// source would have its bytes copied instead.
OwnedToken text(std::string s) { return textToken(TokenKind::kCharData, std::move(s)); }

// One row of a table test. The tokens go to one writer in order, so a later token sees the
// elements and prefixes that earlier ones opened.
struct WriteCase {
  const char* what;
  std::vector<OwnedToken> tokens;
  // What writeAll() must return: the exact output, or "!" followed by the full refusal message.
  std::string bytes;
};

// Writes every token; returns the bytes, or "!" and the first refusal.
std::string writeAll(std::vector<OwnedToken> tokens) {
  // After a refusal the output of the earlier tokens is dropped, so a refusal case shows the
  // message but not what was written before it.
  testing_util::BufferSink out;
  xml::XmlWriter writer(&out);
  for (OwnedToken& t : tokens) {
    std::string err;
    if (!writer.write(t.token(), &err)) return "!" + err;
  }
  // The bytes of these short cases are still in the writer's buffer here; without this call the
  // view would be empty.
  writer.flush();
  return std::string(out.view());
}

// Covers the spelling of each token kind and the naming of attribute prefixes. An empty text puts
// no byte, so wroteAny() stays false and the XML declaration that follows it is accepted.
TEST(XmlWriterTest, Tokens) {
  const WriteCase cases[] = {
      {"character data escapes; LF stays",
       {text("a&<>\"'\t\r\n\xC3\xA9")},
       "a&amp;&lt;&gt;&#34;&#39;&#x9;&#xD;\n\xC3\xA9"},
      {"attribute values escape LF too; source order kept",
       {startTag("", "a", {{"", "z", "a&<>\"'\t\r\nb"}, {"", "b", ""}}), endTag("", "a")},
       "<a z=\"a&amp;&lt;&gt;&#34;&#39;&#x9;&#xD;&#xA;b\" b=\"\"></a>"},
      {"comment, processing instructions, directive",
       {textToken(TokenKind::kComment, " a\r\n-"), textToken(TokenKind::kProcInst, "", "t"),
        textToken(TokenKind::kProcInst, "x  y ", "t"),
        textToken(TokenKind::kDirective, "DOCTYPE a [<!ENTITY e \">\">]")},
       "<!-- a\r\n--->"
       "<?t?><?t x  y ?><!DOCTYPE a [<!ENTITY e \">\">]>"},
      {"declaration first, even before nothing but empty text",
       {text(""), textToken(TokenKind::kProcInst, "version=\"1.0\"", "xml")},
       "<?xml version=\"1.0\"?>"},
      {"namespace names are escaped like attribute values",
       {startTag("a&\"\n", "e"), endTag("a&\"\n", "e")},
       "<e xmlns=\"a&amp;&#34;&#xA;\"></e>"},
      {"a default declaration on an element in no namespace is written empty",
       {startTag("", "b", {{"", "xmlns", "N"}}), endTag("", "b")},
       "<b xmlns=\"\"></b>"},
      {"prefix declarations kept and reused, xml prefix written as xml",
       {startTag("", "a",
                 {{kXmlns, "xsi", "http://w/XMLSchema-instance"},
                  {"http://w/XMLSchema-instance", "type", "t"},
                  {kX, "lang", "en"}}),
        startTag("", "b", {{"http://w/XMLSchema-instance", "nil", "true"}}), endTag("", "b"),
        endTag("", "a")},
       "<a xmlns:xsi=\"http://w/XMLSchema-instance\" xsi:type=\"t\" xml:lang=\"en\">"
       "<b xsi:nil=\"true\"></b></a>"},
      {"a declaration later in the tag serves an earlier attribute",
       {startTag("", "a", {{"U", "x", "1"}, {kXmlns, "p", "U"}}), endTag("", "a")},
       "<a p:x=\"1\" xmlns:p=\"U\"></a>"},
      {"made prefixes: last path segment, declared just before, kept in scope",
       {startTag("", "a", {{"", "x", "0"}, {"http://e.org/ns/build/", "x", "1"}}),
        startTag("", "b", {{"http://e.org/ns/build/", "y", "2"}}), endTag("", "b"), endTag("", "a"),
        startTag("", "c", {{"http://e.org/ns/build/", "z", "3"}}), endTag("", "c")},
       "<a x=\"0\" xmlns:build=\"http://e.org/ns/build/\" build:x=\"1\">"
       "<b build:y=\"2\"></b></a>"
       "<c xmlns:build=\"http://e.org/ns/build/\" build:z=\"3\"></c>"},
      {"made prefixes: _ for no usable segment, _ before xml, counter on a clash",
       {startTag("", "a",
                 {{"urn:x:y", "a", "1"},
                  {"http://h/9lives", "b", "2"},
                  {"", "c", "3"},
                  {"http://h/XMLish", "d", "4"},
                  {kXmlns, "p", "V"},
                  {"http://h/p", "e", "5"},
                  {"http://i/p", "f", "6"}}),
        endTag("", "a")},
       "<a xmlns:_=\"urn:x:y\" _:a=\"1\" xmlns:__1=\"http://h/9lives\" __1:b=\"2\" c=\"3\""
       " xmlns:_XMLish=\"http://h/XMLish\" _XMLish:d=\"4\" xmlns:p=\"V\""
       " xmlns:p_1=\"http://h/p\" p_1:e=\"5\" xmlns:p_2=\"http://i/p\" p_2:f=\"6\"></a>"},
      {"a prefix hidden by an inner declaration is not reused",
       {startTag("", "a", {{kXmlns, "p", "U"}}),
        startTag("", "b", {{kXmlns, "p", "V"}, {"U", "x", "1"}}), endTag("", "b"), endTag("", "a")},
       "<a xmlns:p=\"U\"><b xmlns:p=\"V\" xmlns:U=\"U\" U:x=\"1\"></b></a>"},
  };
  // The rows are const and writeAll() takes its tokens by value, so each call works on a copy.
  for (const WriteCase& c : cases) EXPECT_EQ(writeAll(c.tokens), c.bytes) << c.what;
}

// A default-namespace declaration is written only where the element's
// namespace differs from its parent's as written (none at the top), right
// after the name; the token's own xmlns never adds a second one.
TEST(XmlWriterTest, DefaultNamespaceDeclaredWhereItChanges) {
  // The comparison is with the enclosing element, not with the nearest declaration of the same
  // namespace. For a in N, b in none and c in N, the output declares N, then "", then N again;
  // once b is closed, f compares with a and declares nothing. In the last row neither element
  // changes the namespace, so the token's own xmlns="" is kept at its place among the attributes.
  const WriteCase cases[] = {
      {"the root declares it once, before the other attributes; nothing inside repeats it",
       {startTag("N", "Project", {{"", "ToolsVersion", "4.0"}, {"", "xmlns", "N"}}),
        startTag("N", "PropertyGroup", {{"", "Condition", "'a'"}}), startTag("N", "Version"),
        text("1"), endTag("N", "Version"), endTag("N", "PropertyGroup"), endTag("N", "Project")},
       "<Project xmlns=\"N\" ToolsVersion=\"4.0\"><PropertyGroup Condition=\"&#39;a&#39;\">"
       "<Version>1</Version></PropertyGroup></Project>"},
      {"a child repeating its parent's declaration (a file stamped before) loses it",
       {startTag("N", "a", {{"", "xmlns", "N"}}), startTag("N", "b", {{"", "xmlns", "N"}}),
        endTag("N", "b"), endTag("N", "a")},
       "<a xmlns=\"N\"><b></b></a>"},
      {"no namespace inside N: xmlns=\"\" after the name, its own xmlns=\"\" not again; "
       "inside that, nothing",
       {startTag("N", "a"), startTag("", "b", {{"", "x", "1"}, {"", "xmlns", ""}}),
        startTag("", "c"), endTag("", "c"), endTag("", "b"), endTag("N", "a")},
       "<a xmlns=\"N\"><b xmlns=\"\" x=\"1\"><c></c></b></a>"},
      {"back in N below an element in no namespace, and in another namespace M",
       {startTag("N", "a"), startTag("", "b"), startTag("N", "c"), endTag("N", "c"),
        endTag("", "b"), startTag("M", "d"), startTag("M", "e"), endTag("M", "e"), endTag("M", "d"),
        startTag("N", "f"), endTag("N", "f"), endTag("N", "a")},
       "<a xmlns=\"N\"><b xmlns=\"\"><c xmlns=\"N\"></c></b><d xmlns=\"M\"><e></e></d>"
       "<f></f></a>"},
      {"each top-level element declares its own",
       {startTag("N", "a"), endTag("N", "a"), startTag("N", "b"), endTag("N", "b")},
       "<a xmlns=\"N\"></a><b xmlns=\"N\"></b>"},
      {"no namespace below no namespace: a source xmlns=\"\" stays where it was",
       {startTag("", "a"), startTag("", "b", {{"", "x", "1"}, {"", "xmlns", ""}}), endTag("", "b"),
        endTag("", "a")},
       "<a><b x=\"1\" xmlns=\"\"></b></a>"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(writeAll(c.tokens), c.bytes) << c.what;
}

// Each row ends in the token that must be refused; tokens before it set up the state that makes it
// wrong, such as an open element or a byte already written.
TEST(XmlWriterTest, Refusals) {
  // In "A <B '>'" the quoted ">" does not count, so the depth is still 1 at the end. The end tag
  // message gives local names without namespaces, which is why the last row names a on both sides
  // although M and N differ.
  const WriteCase cases[] = {
      {"declaration after a byte-order mark",
       {text("\xEF\xBB\xBF"), textToken(TokenKind::kProcInst, "version=\"1.0\"", "xml")},
       "!xml: cannot write processing instruction xml: an XML declaration must be the first "
       "token written"},
      {"declaration after whitespace",
       {text("\n"), textToken(TokenKind::kProcInst, "", "xml")},
       "!xml: cannot write processing instruction xml: an XML declaration must be the first "
       "token written"},
      {"comment holding -->",
       {textToken(TokenKind::kComment, "a-->b")},
       "!xml: cannot write comment: its text contains \"-->\""},
      {"target not a name",
       {textToken(TokenKind::kProcInst, "", "1x")},
       "!xml: cannot write processing instruction: its target is not a name"},
      {"content holding ?>",
       {textToken(TokenKind::kProcInst, "a?>b", "t")},
       "!xml: cannot write processing instruction: its content contains \"?>\""},
      {"directive with a > too many",
       {textToken(TokenKind::kDirective, "A >")},
       "!xml: cannot write directive: its < and > do not pair up"},
      {"directive with an unclosed <",
       {textToken(TokenKind::kDirective, "A <B '>'")},
       "!xml: cannot write directive: its < and > do not pair up"},
      {"directive with an unclosed comment",
       {textToken(TokenKind::kDirective, "A <!-- x >")},
       "!xml: cannot write directive: its < and > do not pair up"},
      {"directive that would read back as a comment",
       {textToken(TokenKind::kDirective, "-]")},
       "!xml: cannot write directive: it would read back as a comment or CDATA section"},
      {"directive that would read back as CDATA",
       {textToken(TokenKind::kDirective, "[CDATA[x]]")},
       "!xml: cannot write directive: it would read back as a comment or CDATA section"},
      {"start tag without a name",
       {startTag("N", "")},
       "!xml: cannot write start tag: the element has no name"},
      {"end tag without a name",
       {endTag("", "")},
       "!xml: cannot write end tag: the element has no name"},
      {"end tag with nothing open",
       {endTag("", "a")},
       "!xml: cannot write end tag </a>: no element is open"},
      {"end tag of another element",
       {startTag("", "a"), endTag("", "b")},
       "!xml: cannot write end tag </b>: the innermost open element is <a>"},
      {"end tag in another namespace",
       {startTag("N", "a"), endTag("M", "a")},
       "!xml: cannot write end tag </a>: the innermost open element is <a>"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(writeAll(c.tokens), c.bytes) << c.what;

  // Balanced directives, quotes and comments included, are fine.
  EXPECT_EQ(writeAll({textToken(TokenKind::kDirective, "A <B '<'> \">\" <!-- > -->")}),
            "<!A <B '<'> \">\" <!-- > -->>");
}

// A refusal leaves the writer usable: the end tag is checked against the innermost open element
// before any byte is put, so a stays open and its tag is still delivered.
TEST(XmlWriterTest, RefusedTokenWritesNothing) {
  testing_util::BufferSink out;
  xml::XmlWriter writer(&out);
  OwnedToken a = startTag("", "a");
  OwnedToken b = endTag("", "b");
  std::string err;
  ASSERT_TRUE(writer.write(a.token(), &err));
  EXPECT_FALSE(writer.write(b.token(), &err));
  // The result of flush() reports refusals by the sink, not refused tokens, so it is true here.
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(out.view(), "<a>");
}

// A sink that keeps the pieces it is handed, and refuses from the
// `refuseFrom`th on.
struct PieceSink : support::ByteSink {
  // The default accepts every piece; 1 accepts the first and refuses the second.
  size_t refuseFrom = SIZE_MAX;
  std::vector<std::string> pieces;
  // A refused piece is not recorded, so the count stays at refuseFrom and later calls are refused
  // too.
  bool write(std::string_view piece) override {
    if (pieces.size() >= refuseFrom) return false;
    pieces.emplace_back(piece);
    return true;
  }
  std::string joined() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
};

// Many small pieces and texts longer than the writer's buffer reach the sink
// whole and in order, in pieces of at most kPieceBytes except a long text's.
TEST(XmlWriterTest, OutputReachesTheSinkInOrder) {
  PieceSink sink;
  xml::XmlWriter writer(&sink);
  std::string err;
  std::string want = "<a>";
  // A failed ASSERT_TRUE returns from this lambda, not from the test, so the test goes on after
  // it.
  auto put = [&](OwnedToken t) { ASSERT_TRUE(writer.write(t.token(), &err)) << err; };
  put(startTag("", "a"));
  // Each text becomes 6 bytes, 120000 in all, which is more than the 65536 of one piece. With
  // "<a>" in front, the first piece fills up exactly after the "x" of a text, so a piece may end
  // in the middle of a token.
  for (int i = 0; i < 20000; ++i) put(text("x<y"));
  want.reserve(want.size() + size_t{20000} * 6 + 400000);
  for (int i = 0; i < 20000; ++i) want += "x&lt;y";
  put(text(std::string(200000, 'z')));  // handed on as it is
  want += std::string(200000, 'z');
  put(endTag("", "a"));
  want += "</a>";
  // The long text pushed out the buffer and then went to the sink itself, so at this point the 4
  // bytes of "</a>" are what is still held back.
  EXPECT_TRUE(sink.joined().size() < want.size()) << "all handed on before flush()";
  ASSERT_TRUE(writer.flush());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of about 320000
  // bytes.
  EXPECT_TRUE(sink.joined() == want);
  const std::string longText(200000, 'z');
  for (const std::string& p : sink.pieces) {
    // An empty buffer is not handed on, so no piece may be empty.
    EXPECT_FALSE(p.empty());
    EXPECT_TRUE(p.size() <= xml::XmlWriter::kPieceBytes || p == longText) << p.size();
  }
  // Bytes handed on count as written: a declaration is refused after them.
  EXPECT_FALSE(writer.write(textToken(TokenKind::kProcInst, "", "xml").token(), &err));
}

// The loop would produce 180000 bytes, enough to fill the buffer twice. The first piece is taken;
// the second is refused at about 131000 bytes, well before the loop runs out.
TEST(XmlWriterTest, RefusingSinkFailsTheWriter) {
  PieceSink sink;
  sink.refuseFrom = 1;
  xml::XmlWriter writer(&sink);
  std::string err;
  bool ok = true;
  for (int i = 0; i < 30000 && ok; ++i) {
    // Set before each write to show that a failure caused by the sink clears the message, which is
    // how a caller tells it from a refused token.
    err = "stale";
    ok = writer.write(text("x<y").token(), &err);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, "");
  // The failure lasts: once the sink has refused, flush() keeps returning false and the writer
  // offers it nothing more.
  EXPECT_FALSE(writer.flush());
  EXPECT_EQ(sink.pieces.size(), 1u);
}

}  // namespace
