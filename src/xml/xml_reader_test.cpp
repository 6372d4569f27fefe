/*
 * Checks the reader from outside, mostly through tables whose rows pair an input document with the
 * expected outcome. The token and error tables go through readAllTokens, which gives back a
 * document's tokens as one string together with the error text. The other tests mostly call next()
 * by hand to see what such a string cannot show: repeated results after the end or an error,
 * whether a text points into the input, and each token's source. To cover a new input, add a row
 * to the table that fits it.
 */
#include "xml/xml_reader.h"

#include <gtest/gtest.h>

#include "xml_token_text.h"

namespace {

using testing_util::readAllTokens;

// The expected tokens use a compact notation: tags look like tags, with a resolved namespace in
// braces before the name, T(...) is character data, C(...) a comment, P(target|content) a
// processing instruction and D(...) a directive. {=xml} and {=xmlns} stand for the two built-in
// namespaces. Values appear after unescaping, so `<a v="<"'">` is one attribute whose value is the
// three characters <, " and '.
struct TokenCase {
  const char* what;
  // Built from a plain literal, so it ends at the first NUL byte; a row that needs a NUL inside
  // must give the length explicitly.
  std::string input;
  std::string tokens;
};

// Line ends show the order of work. In "x\r\ny\rz\r\r\n" readText writes one LF for each CR and
// skips an LF right after it, so the final CR CR LF gives two LFs. A CR written as &#13; goes into
// scratch_ through readReference and never reaches that step, so "&#13;\n" stays CR LF.
const TokenCase kTokenCases[] = {
    {"empty input", "", ""},
    {"attributes in either quotes, whitespace dropped", "<a  x = \"1\"\ty='2' >t</a >",
     "<a x=\"1\" y=\"2\">T(t)</a>"},
    {"attributes need no blank between them", "<a x=\"1\"y=\"2\"/>", "<a x=\"1\" y=\"2\"></a>"},
    {"empty-element tag gives start and end", "<a><b/><c x='1' /></a>",
     "<a><b></b><c x=\"1\"></c></a>"},
    {"line ends in text and attributes", "<a v=\"1\r\n2\r3\n4\">x\r\ny\rz\r\r\n</a>",
     "<a v=\"1\n2\n3\n4\">T(x\ny\nz\n\n)</a>"},
    {"predefined entities and character references",
     "<a v=\"&lt;&#34;&#x27;\">&lt;&gt;&amp;&apos;&quot;&#65;&#x4a;&#x4A;&#x1F680;</a>",
     "<a v=\"<\"'\">T(<>&'\"AJJ\xF0\x9F\x9A\x80)</a>"},
    {"a CR from a reference is kept, also before LF", "<a>&#13;\n&#xD;</a>", "<a>T(\r\n\r)</a>"},
    {"CDATA: no references, line ends normalised", "<a><![CDATA[<b>&amp;]]\r\n]]></a>",
     "<a>T(<b>&amp;]]\n)</a>"},
    {"empty CDATA is empty character data", "<a><![CDATA[]]></a>", "<a>T()</a>"},
    {"lone > and ]] apart are text", "<a>a>b]]c ]>]</a>", "<a>T(a>b]]c ]>])</a>"},
    {"comment keeps its bytes", "<!-- a\r\n<b>&amp; -->", "C( a\r\n<b>&amp; )"},
    {"empty comment", "<!---->", "C()"},
    {"processing instruction: whitespace after target skipped",
     "<?target  \r\n some\r\ncontent  ?><?t?>", "P(target|some\r\ncontent  )P(t|)"},
    {"declaration in any letter case of utf-8",
     "<?xml version='1.0' encoding=\"Utf-8\" standalone='yes'?><a/>",
     "P(xml|version='1.0' encoding=\"Utf-8\" standalone='yes')<a></a>"},
    {"declaration anywhere is not checked for place", "<a><?xml version=\"1.0\"?></a>",
     "<a>P(xml|version=\"1.0\")</a>"},
    {"directive: quotes and nested pairs skipped, comments cut",
     "<!DOCTYPE a [<!ENTITY x \"y>\"> <!-- c > \" --> <!ELEMENT a ANY>]>",
     "D(DOCTYPE a [<!ENTITY x \"y>\">  <!ELEMENT a ANY>])"},
    {"directive: a comment opener inside quotes is text", "<!X '<!--' >", "D(X '<!--' )"},
    {"byte-order mark is character data", "\xEF\xBB\xBF<a/>", "T(\xEF\xBB\xBF)<a></a>"},
    {"text after the root and several roots are accepted", "<a/>x<b/>", "<a></a>T(x)<b></b>"},
    {"default namespace, undeclared for an element with xmlns=\"\"",
     "<a xmlns=\"N\"><b xmlns=\"\"><c/></b><d/></a>",
     "<{N}a xmlns=\"N\"><b xmlns=\"\"><c></c></b><{N}d></{N}d></{N}a>"},
    {"prefixes: bound, undeclared, xml; unprefixed attributes in no namespace",
     "<p:a xmlns:p=\"U\" xmlns=\"D\"><b p:x=\"1\" x=\"2\" xml:lang=\"en\" q:y=\"3\"/></p:a>",
     "<{U}a {=xmlns}p=\"U\" xmlns=\"D\"><{D}b {U}x=\"1\" x=\"2\" {=xml}lang=\"en\" {q}y=\"3\">"
     "</{D}b></{U}a>"},
    {"declarations hold for the element that carries them only",
     "<a><b xmlns:p=\"U\"><p:c/></b><p:c/></a>",
     "<a><b {=xmlns}p=\"U\"><{U}c></{U}c></b><{p}c></{p}c></a>"},
    {"a declaration after the attribute it serves", "<a p:x=\"1\" xmlns:p=\"U\"/>",
     "<a {U}x=\"1\" {=xmlns}p=\"U\"></a>"},
    {"a prefix bound to nothing, and xml cannot be rebound",
     "<p:a xmlns:p=\"\" xmlns:xml=\"V\" xml:x=\"1\"/>",
     "<a {=xmlns}p=\"\" {=xmlns}xml=\"V\" {=xml}x=\"1\"></a>"},
    {"namespace names are unescaped and outlive the token",
     "<a xmlns=\"a&amp;b\"><b/><c xmlns=\"x&#10;y\"><d/></c><e/></a>",
     "<{a&b}a xmlns=\"a&b\"><{a&b}b></{a&b}b><{x\ny}c xmlns=\"x\ny\"><{x\ny}d></{x\ny}d>"
     "</{x\ny}c><{a&b}e></{a&b}e></{a&b}a>"},
    {"names with more than one colon, one at an end, or a bad local part have no prefix",
     "<a:b:c :d=\"1\" e:=\"2\" f:1=\"3\"><i:2x/></a:b:c>",
     "<a:b:c :d=\"1\" e:=\"2\" f:1=\"3\"><i:2x></i:2x></a:b:c>"},
    {"non-ASCII names", "<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5=\"1\"/>",
     "<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5=\"1\"></\xC3\xA9t\xC3\xA9>"},
};

TEST(XmlReaderTest, Tokens) {
  for (const TokenCase& c : kTokenCases) {
    testing_util::ReadResult r = readAllTokens(c.input);
    // Checking the error too shows the reader's own message for a row that stops early, not just a
    // difference in tokens.
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.tokens, c.tokens) << c.what;
  }
}

// The error is the complete text, line number included; tokens read before it are not compared.
struct ErrorCase {
  std::string input;
  std::string error;
};

#define SYNTAX(line, msg) "XML syntax error on line " #line ": " msg

const ErrorCase kErrorCases[] = {
    {"<a>", SYNTAX(1, "unexpected EOF")},
    {"<a>\n<b/>\n", SYNTAX(3, "unexpected EOF")},
    {"<a b='x", SYNTAX(1, "unexpected EOF")},
    {"<a", SYNTAX(1, "unexpected EOF")},
    {"<", SYNTAX(1, "unexpected EOF")},
    {"<!--x", SYNTAX(1, "unexpected EOF")},
    {"<?pi x", SYNTAX(1, "unexpected EOF")},
    {"<!DOCTYPE <a>", SYNTAX(1, "unexpected EOF")},
    {"<a>&amp", SYNTAX(1, "unexpected EOF")},
    {"</a>", SYNTAX(1, "unexpected end element </a>")},
    {"<a>\n</b>", SYNTAX(2, "element <a> closed by </b>")},
    {"<p:a xmlns:p='U'></q:a>", SYNTAX(1, "element <a> in space Uclosed by </a> in space q")},
    {"<p:a xmlns:p='U'></a>", SYNTAX(1, "element <a> in space Uclosed by </a> in space ")},
    {"< a>", SYNTAX(1, "expected element name after <")},
    {"<a></ a>", SYNTAX(1, "expected element name after </")},
    {"<a></a\nx>", SYNTAX(2, "invalid characters between </a and >")},
    {"<a =\"1\">", SYNTAX(1, "expected attribute name in element")},
    {"<a b\n>", SYNTAX(2, "attribute name without = in element")},
    {"<a b=c>", SYNTAX(1, "unquoted or missing attribute value in element")},
    {"<a/ >", SYNTAX(1, "expected /> in element")},
    {"<? x?>", SYNTAX(1, "expected target name after <?")},
    {"<!-x", SYNTAX(1, "invalid sequence <!- not part of <!--")},
    {"<!-- a -- b -->", SYNTAX(1, "invalid sequence \"--\" not allowed in comments")},
    {"<!-- a --->", SYNTAX(1, "invalid sequence \"--\" not allowed in comments")},
    {"<a><![CDAT[", SYNTAX(1, "invalid <![ sequence")},
    {"<a><![CDATA[x]]", SYNTAX(1, "unexpected EOF in CDATA section")},
    {"<a>x]]>", SYNTAX(1, "unescaped ]]> not in CDATA section")},
    {"<a b='<'/>", SYNTAX(1, "unescaped < inside quoted string")},
    {"<a>\nCopyright&nbsp;2024</a>", SYNTAX(2, "invalid character entity &nbsp;")},
    {"<a>&amp </a>", SYNTAX(1, "invalid character entity &amp (no semicolon)")},
    {"<a>& </a>", SYNTAX(1, "invalid character entity & (no semicolon)")},
    {"<a>&#;</a>", SYNTAX(1, "invalid character entity &#;")},
    {"<a>&#X41;</a>", SYNTAX(1, "invalid character entity &# (no semicolon)")},
    {"<a>&#12a;</a>", SYNTAX(1, "invalid character entity &#12 (no semicolon)")},
    {"<a>&#x110000;</a>", SYNTAX(1, "invalid character entity &#x110000;")},
    {"<a>&#99999999999999999999;</a>",
     SYNTAX(1, "invalid character entity &#99999999999999999999;")},
    {"<a v='&lt'/>", SYNTAX(1, "invalid character entity &lt (no semicolon)")},
    {"<a>\xFF</a>", SYNTAX(1, "invalid UTF-8")},
    {"<a>\xED\xA0\x80</a>", SYNTAX(1, "invalid UTF-8")},  // an encoded surrogate
    {"<a b='\xC3'/>", SYNTAX(1, "invalid UTF-8")},
    {"<a><![CDATA[\xC0\x80]]></a>", SYNTAX(1, "invalid UTF-8")},  // overlong
    {"<a>\x01</a>", SYNTAX(1, "illegal character code U+0001")},
    {"<a>\xEF\xBF\xBE</a>", SYNTAX(1, "illegal character code U+FFFE")},
    {"<a>&#0;</a>", SYNTAX(1, "illegal character code U+0000")},
    {"<a>&#xD800;</a>", SYNTAX(1, "illegal character code U+D800")},
    {"<a b='&#xFFFF;'/>", SYNTAX(1, "illegal character code U+FFFF")},
    // A bad character is reported where its text ends; errors met while
    // reading the text come first.
    {"<a>\nx\xFF\ny\n</a>", SYNTAX(4, "invalid UTF-8")},
    {"<a>\x01\n&bad;</a>", SYNTAX(2, "invalid character entity &bad;")},
    {"<a>&#1;\xFF</a>", SYNTAX(1, "illegal character code U+0001")},
    {"<1a/>", SYNTAX(1, "invalid XML name: 1a")},
    {"<a -b='1'/>", SYNTAX(1, "invalid XML name: -b")},
    {"<a\xC3\x97/>", SYNTAX(1, "invalid XML name: a\xC3\x97")},  // U+00D7 is no name char
    {"<a\xFF/>", SYNTAX(1, "invalid XML name: a\xFF")},
    {"<?xml version=\"1.1\"?>", "xml: unsupported version \"1.1\"; only version 1.0 is supported"},
    {"<?xml version = '2\t'?>", "xml: unsupported version \"2\\t\"; only version 1.0 is supported"},
    {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
     "xml: encoding \"windows-1252\" cannot be read; only UTF-8 is supported"},
};

TEST(XmlReaderTest, Errors) {
  for (const ErrorCase& c : kErrorCases) {
    // The rows carry no description, so the input itself identifies a failing one.
    EXPECT_EQ(readAllTokens(c.input).error, c.error) << c.input;
  }
}

TEST(XmlReaderTest, EndAndErrorAreSticky) {
  xml::XmlReader done("<a/>");
  xml::Token t;
  while (done.next(&t) == xml::XmlReader::Status::kToken) {
  }
  // The loop has already consumed the first result that was not a token, so this is a further
  // call. Had the loop stopped on an error, that error would repeat here and fail the check.
  EXPECT_EQ(done.next(&t), xml::XmlReader::Status::kEnd);

  xml::XmlReader bad("<a></b>");
  // The start tag is good by itself; the mismatch only shows when </b> is read.
  EXPECT_EQ(bad.next(&t), xml::XmlReader::Status::kToken);
  EXPECT_EQ(bad.next(&t), xml::XmlReader::Status::kError);
  EXPECT_EQ(bad.next(&t), xml::XmlReader::Status::kError);
  // Read after the second failing call, so it also shows that the repeat leaves the message
  // unchanged.
  EXPECT_EQ(bad.error(), "XML syntax error on line 1: element <a> closed by </b>");
}

// At this depth a reader that called itself for each open element would be likely to exhaust the
// call stack.
TEST(XmlReaderTest, DeepNestingUsesNoRecursion) {
  const size_t depth = 200000;
  std::string doc;
  // Every level binds p again over the outer binding, so namespace scopes nest as deeply as the
  // elements and must be undone one by one by the end tags.
  for (size_t i = 0; i < depth; ++i) doc += "<a xmlns:p='u'>";
  for (size_t i = 0; i < depth; ++i) doc += "</a>";
  EXPECT_EQ(readAllTokens(doc).error, "");
}

TEST(XmlReaderTest, TextWithoutEscapesPointsIntoTheInput) {
  // A named string, because the reader only keeps a view of it and the checks below compare
  // addresses inside it.
  std::string doc = "<a x=\"v\">text</a>";
  xml::XmlReader reader(doc);
  xml::Token t;
  // ASSERT rather than EXPECT: without a start tag, attrs[0] below might not exist.
  ASSERT_EQ(reader.next(&t), xml::XmlReader::Status::kToken);
  // Comparing addresses, not contents, is what tells a view from a copy. In <a x="v"> the v is
  // byte 6, after `<a x="`. This must come before the following next(), which ends the validity of
  // the token's texts.
  EXPECT_EQ(t.attrs[0].value.data(), doc.data() + 6);
  ASSERT_EQ(reader.next(&t), xml::XmlReader::Status::kToken);
  // The start tag fills bytes 0 to 8, so the text begins at byte 9.
  EXPECT_EQ(t.text.data(), doc.data() + 9);
}

// The sources of each document's tokens, "|" after each (empty: none): a
// source is set exactly where the input already is the writer's form.
struct SourceCase {
  const char* input;
  const char* sources;
};

// In the second row the start tags have no ">" directly after the last attribute or name, so their
// source stops there: `<a b="c"/>` gives `<a b="c"`, and its implied end tag adds an empty entry,
// hence the double bar. An LF keeps the source in character data but not in an attribute value,
// where the writer escapes it; a tab loses it in both.
const SourceCase kSourceCases[] = {
    {"<a b=\"c\" d=\"\xC3\xA9\">x</a>", "<a b=\"c\" d=\"\xC3\xA9\">|x|</a>|"},
    {"<a b=\"c\"/><a b=\"c\" /><a >", "<a b=\"c\"||<a b=\"c\"||<a|"},
    {"<a  b=\"c\"><a\nb=\"c\"><a b =\"c\"><a b= \"c\"><a b='c'>", "|||||"},
    {"<a b=\"x&amp;\"><a b=\"x'\"><a b=\"x\ty\"><a b=\"x\ny\"><a b=\"x>\">", "|||||"},
    {"<p:a><a p:b=\"c\"><a xmlns=\"N\"><a xmlns:p=\"N\"></a >", "|||||"},
    {"<a>x&amp;y</a><a>x\ty</a><a>x\r\ny</a><a>x\ny</a>",
     "<a>||</a>|<a>||</a>|<a>||</a>|<a>|x\ny|</a>|"},
    {"<a>x>y</a><a>x\"y</a><a>x'y</a><a><![CDATA[x]]></a>",
     "<a>||</a>|<a>||</a>|<a>||</a>|<a>||</a>|"},
    {"<!-- c --><?p x?><!DOCTYPE a>", "<!-- c -->|||"},
};

TEST(XmlReaderTest, SourcesWhereTheInputIsTheWritersForm) {
  for (const SourceCase& c : kSourceCases) {
    xml::XmlReader reader(c.input);
    xml::Token t;
    std::string sources;
    // Stops at an error as well as at the end, without telling them apart: several rows leave
    // elements open on purpose, and only the tokens before that point count.
    while (reader.next(&t) == xml::XmlReader::Status::kToken) {
      // The bar is added even after an empty source, so the number of bars is the number of
      // tokens.
      sources.append(t.source).append("|");
    }
    EXPECT_EQ(sources, c.sources) << c.input;
  }
}

}  // namespace
