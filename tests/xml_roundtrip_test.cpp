// The round-trip properties (xml_properties.h) over a generated corpus of
// project-like documents: namespaces and prefixes, references, CDATA,
// comments, processing instructions, directives, CR LF and tabs, empty
// elements, a byte-order mark; plus mutated copies that reach the reader's
// error paths and the odd corners it still accepts.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "xml_properties.h"

namespace {

// Builds project-like documents from a seeded random source. document() keeps a stack of open
// elements so that tags nest properly, and mutate() then damages a copy. Both draw from the same
// rng_, so one more draw, or a changed list, alters every document that follows.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(unsigned seed) : rng_(seed) {}

  std::string document() {
    std::string doc;
    if (pick(8) == 0) doc += "\xEF\xBB\xBF";
    if (pick(3) == 0) doc += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    if (pick(2) == 0) doc += any({"\n", "\r\n", ""});
    // The quoted ">" and the comment inside the brackets check that the directive does not end at
    // the first ">".
    if (pick(6) == 0) doc += "<!DOCTYPE Project [<!ENTITY e \"v>\"> <!-- c --> ]>";
    std::vector<std::string> open;
    // Between 0 and 59 steps, so a document may have no element at all, or several at the top
    // level.
    int steps = static_cast<int>(pick(60));
    for (int i = 0; i < steps; ++i) {
      switch (pick(8)) {
        case 0:
        // Two of the eight cases open an element and one closes it, so nesting tends to grow; the
        // loop at the end closes what is left.
        case 1:
          open.push_back(any(kNames));
          doc += "<" + open.back() + attributes() + ">";
          break;
        case 2:
          // With nothing open the step does nothing, so an end tag always has its start tag.
          if (!open.empty()) {
            doc += "</" + open.back() + ">";
            open.pop_back();
          }
          break;
        case 3:
          doc += "<" + any(kNames) + attributes() + any({"/>", " />"});
          break;
        case 4:
          if (!open.empty()) doc += any(kTexts);
          break;
        case 5:
          // The "]]" choice yields "]]]]>", where the content itself ends in two brackets.
          if (!open.empty()) doc += "<![CDATA[" + any({"", "a<b>&amp;", "]]", "x\r\ny"}) + "]]>";
          break;
        case 6:
          doc += any({"<!-- c -->", "<!--\r\n\tmulti\r\n-->", "<!---->", "<?pi a  b ?>",
                      "<?xml-stylesheet href='x'?>", "<!X <y '>'>>"});
          break;
        default:
          doc += any({"\n", "\r\n  ", "\t"});
          break;
      }
    }
    while (!open.empty()) {
      doc += "</" + open.back() + ">";
      open.pop_back();
    }
    return doc;
  }

  // A copy with a few bytes deleted, replaced or inserted.
  std::string mutate(std::string doc) {
    static const char kBytes[] = "<>/&;'\"=:!?-[]x \r\n\t\xC3\xA9";
    for (int n = 1 + static_cast<int>(pick(3)); n > 0; --n) {
      // pick(0) would wrap around to a huge range, hence the test for an empty text. The position
      // is drawn anew for each edit because the length may have changed.
      size_t at = doc.empty() ? 0 : pick(doc.size());
      // The -1 leaves out the terminating NUL. The last two bytes form one UTF-8 character but are
      // picked singly, so an edit can also produce invalid UTF-8.
      char c = kBytes[pick(sizeof kBytes - 1)];
      switch (pick(3)) {
        case 0:
          if (!doc.empty()) doc.erase(at, 1);
          break;
        case 1:
          if (!doc.empty()) doc[at] = c;
          break;
        default:
          doc.insert(at, 1, c);
          break;
      }
    }
    return doc;
  }

 private:
  // Names listed twice are drawn twice as often. The prefixes p, q and m may be used undeclared,
  // since their declarations are drawn at random too.
  const std::vector<std::string> kNames = {"Project",         "PropertyGroup",    "PropertyGroup",
                                           "Version",         "Version",          "ItemGroup",
                                           "Compile",         "p:Item",           "q:Version",
                                           "m:PropertyGroup", "\xC3\xA9t\xC3\xA9"};
  const std::vector<std::string> kAttrNames = {"Include", "Condition", "Version", "p:attr",
                                               "q:x",     "xml:lang",  "xmlns",   "xmlns:p",
                                               "xmlns:q", "xmlns:m",   "y:z",     "xmlns:build"};
  // Raw source text, put between quotes as it stands. No value may hold a plain double quote,
  // because attributes() falls back on that quote.
  const std::vector<std::string> kValues = {"",
                                            "a&amp;b",
                                            "'$(C)'=='D'",
                                            "tab\there",
                                            "line\r\nend",
                                            "&#10;&#13;",
                                            "&quot;q&quot;",
                                            "http://x/p/",
                                            "urn:q",
                                            "http://e/build",
                                            "\xC3\xA9\xE6\x97\xA5",
                                            "&lt;&gt;",
                                            "M"};
  const std::vector<std::string> kTexts = {
      "\n  ",  "\r\n\t", "1.0.0",        "a &amp; b", "&#x9;", "&#13;", "]]",
      "x > y", "\"'",    "\xE6\x97\xA5", "&#x1F680;", " ",     "&apos;"};

  // Gives 0 to n - 1; n must not be 0.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  std::string any(const std::vector<std::string>& v) { return v[pick(v.size())]; }

  std::string attributes() {
    std::string s;
    std::set<std::string> used;
    for (size_t n = pick(4); n > 0; --n) {
      std::string name = any(kAttrNames);
      // A repeated name is dropped, not redrawn, so a tag gets at most three attributes, each
      // written name once.
      if (!used.insert(name).second) continue;
      std::string value = any(kValues);
      // A value with an apostrophe, such as '$(C)'=='D', must take double quotes or it would end
      // at its first character; the others take either kind.
      std::string q = pick(2) == 0 || value.find('\'') != std::string::npos ? "\"" : "'";
      s += any({" ", "\n\t", "  "}) + name + any({"=", " = "}) + q + value + q;
    }
    return s;
  }

  std::mt19937 rng_;
};

TEST(XmlRoundTripTest, GeneratedCorpus) {
  // The fixed seed makes a failure repeat on the next run with the same build.
  DocumentGenerator gen(20240601);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string doc = gen.document();
    std::string failure = testing_util::checkXmlProperties(doc);
    ASSERT_EQ(failure, "") << "document:\n" << doc;
    // checkXmlProperties() also returns an empty string for most input the reader rejects, so
    // acceptance is counted separately, and for unmutated documents only.
    if (testing_util::readAllTokens(doc).error.empty()) ++accepted;
    for (int m = 0; m < 3; ++m) {
      // Each copy starts from the intact document, so damage does not add up beyond three edits.
      std::string mutated = gen.mutate(doc);
      ASSERT_EQ(testing_util::checkXmlProperties(mutated), "") << "mutated document:\n" << mutated;
    }
  }
  // The generator must mostly produce documents the reader accepts, or the
  // properties would be checked on little.
  EXPECT_GT(accepted, 2500);
}

// Cutting the comment out of "<!<!-- c -->-]>" leaves the directive "-]",
// which written would read "<!-]>": no longer XML. The rewrite refuses such a
// document rather than write a file that cannot be read again.
TEST(XmlRoundTripTest, DirectiveThatWouldNotReadBackIsRefused) {
  // With the comment cut out, the second directive is "[CDATA[x]]" and the third "-- x --";
  // written, they would become a CDATA section and a comment.
  for (const char* doc : {"<!<!-- c -->-]><Project><Version>1</Version></Project>",
                          "<!<!---->[CDATA[x]]><Project><Version>1</Version></Project>",
                          "<!<!-- c -->-- x --><Project/>"}) {
    testing_util::BufferSink out;
    targets::ProjectRewrite r = targets::rewriteProjectFile(doc, "1.2.3", &out);
    EXPECT_EQ(r.outcome, targets::ProjectRewrite::Outcome::kRefused) << doc;
    EXPECT_EQ(r.error,
              "xml: cannot write directive: it would read back as a comment or CDATA section")
        << doc;
    // The property check passes here because it skips refused directives that start with "-" or
    // "[", after comparing the copied and spelled-out outcomes.
    EXPECT_EQ(testing_util::checkXmlProperties(doc), "") << doc;
  }
}

}  // namespace
