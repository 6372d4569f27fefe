#include "xml/xml_writer.h"

#include <array>
#include <cstdint>
#include <utility>

#include "xml/xml_scan.h"

namespace xml {
namespace {

// The escape of each byte that has one.
using EscapeTable = std::array<std::string_view, 256>;

constexpr EscapeTable makeEscapes() {
  EscapeTable t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['\t'] = "&#x9;";
  t['\r'] = "&#xD;";
  t['\n'] = "&#xA;";  // in attribute values only
  return t;
}
constexpr EscapeTable kEscapes = makeEscapes();

// A prefix the reader will split off and resolve through a declaration.
bool isUsablePrefix(std::string_view p) {
  return p != "xml" && p != "xmlns" && p.find(':') == std::string_view::npos && isName(p);
}

bool startsWithXml(std::string_view s) {
  if (s.size() < 3) return false;
  auto is = [](char c, char lower) { return c == lower || c == lower - 32; };
  return is(s[0], 'x') && is(s[1], 'm') && is(s[2], 'l');
}

// True when the "<" and ">" of a directive's text, outside quoted text and
// comments, pair up: the reader would then end the directive where the
// writer ends it.
bool directiveBalanced(std::string_view s) {
  char quote = 0;
  size_t depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      if (s.compare(i, 4, "<!--") == 0) {
        size_t close = s.find("-->", i + 4);
        if (close == std::string_view::npos) return false;
        i = close + 2;
      } else {
        ++depth;
      }
    } else if (c == '>') {
      if (depth == 0) return false;
      --depth;
    }
  }
  return quote == 0 && depth == 0;
}

}  // namespace

XmlWriter::XmlWriter(support::ByteSink* out)
    : out_(out),
      buffer_(new char[kPieceBytes]),
      next_(buffer_.get()),
      end_(buffer_.get() + kPieceBytes) {}

bool XmlWriter::write(const Token& t, std::string* err) {
  if (!writeToken(t, err)) return false;
  if (!failed_) return true;
  err->clear();
  return false;
}

bool XmlWriter::flush() {
  putRun();
  flushBuffer();
  return !failed_;
}

void XmlWriter::flushBuffer() {
  if (next_ != buffer_.get()) {
    hand(std::string_view(buffer_.get(), static_cast<size_t>(next_ - buffer_.get())));
  }
  next_ = buffer_.get();
}

void XmlWriter::putRun() {
  const char* start = std::exchange(runStart_, nullptr);
  const char* stop = std::exchange(runEnd_, nullptr);
  if (start != stop) copy(start, static_cast<size_t>(stop - start));
}

// A piece that does not fit what is left of the buffer: the buffer is
// handed on, and the piece with it when it would fill the buffer anyway.
void XmlWriter::copyLong(const char* p, size_t n) {
  flushBuffer();
  if (n >= kPieceBytes) return hand(std::string_view(p, n));
  copyBytes(next_, p, n);
  next_ += n;
}

void XmlWriter::hand(std::string_view piece) {
  handed_ = true;
  if (!failed_ && !out_->write(piece)) failed_ = true;
}

bool XmlWriter::writeToken(const Token& t, std::string* err) {
  switch (t.kind) {
    case TokenKind::kStartElement:
      return writeStart(t, err);
    case TokenKind::kEndElement:
      return writeEnd(t, err);
    case TokenKind::kCharData:
      if (!t.source.empty()) {
        putSource(t.source);
      } else {
        writeEscaped(t.text, false);
      }
      return true;
    case TokenKind::kComment:
      if (t.text.find("-->") != std::string_view::npos) {
        *err = "xml: cannot write comment: its text contains \"-->\"";
        return false;
      }
      if (!t.source.empty()) {
        putSource(t.source);
        return true;
      }
      put("<!--");
      put(t.text);
      put("-->");
      return true;
    case TokenKind::kProcInst:
      if (!isName(t.target)) {
        *err = "xml: cannot write processing instruction: its target is not a name";
        return false;
      }
      if (t.text.find("?>") != std::string_view::npos) {
        *err = "xml: cannot write processing instruction: its content contains \"?>\"";
        return false;
      }
      if (t.target == "xml" && wroteAny()) {
        *err =
            "xml: cannot write processing instruction xml: an XML declaration must be the "
            "first token written";
        return false;
      }
      put("<?");
      put(t.target);
      if (!t.text.empty()) {
        put(' ');
        put(t.text);
      }
      put("?>");
      return true;
    case TokenKind::kDirective:
      if (!directiveBalanced(t.text)) {
        *err = "xml: cannot write directive: its < and > do not pair up";
        return false;
      }
      // "<!-" and "<![" start a comment or a CDATA section, never a
      // directive. The reader gives such a text only where it cut a comment
      // out of a directive; written, it would read back as something else
      // or not at all.
      if (!t.text.empty() && (t.text[0] == '-' || t.text[0] == '[')) {
        *err = "xml: cannot write directive: it would read back as a comment or CDATA section";
        return false;
      }
      put("<!");
      put(t.text);
      put('>');
      return true;
  }
  *err = "xml: cannot write token of unknown kind";
  return false;
}

bool XmlWriter::writeStart(const Token& t, std::string* err) {
  if (t.name.local.empty()) {
    *err = "xml: cannot write start tag: the element has no name";
    return false;
  }
  OpenElement open;
  open.bindings = bindings_.size();
  open.arena = arena_.size();
  // Every element is written without a prefix, so the default namespace in
  // scope in the output is always the namespace of the element around it
  // (none at the top). A declaration is written only where the element's
  // namespace differs from that: MSBuild refuses an xmlns attribute on its
  // elements, so a repeated declaration would make a project unloadable.
  bool declared = t.name.space != (stack_.empty() ? std::string_view() : str(stack_.back().space));

  // The tag's own declarations hold for all of its attributes. The source
  // is the tag's form only where the tag declares nothing and names no
  // namespace.
  bool copied = !t.source.empty() && !declared;
  for (const Attr& a : t.attrs) {
    if (a.name.space == kXmlnsNamespace && !a.name.local.empty()) bind(a.name.local, a.value);
    copied = copied && a.name.space.empty() && a.name.local != "xmlns" && !a.name.local.empty();
  }

  if (copied) {
    putSource(t.source);
    if (t.source.back() != '>') put('>');
  } else {
    writeStartTag(t, declared);
  }
  open.space = keep(t.name.space);
  open.local = keep(t.name.local);
  stack_.push_back(open);
  return true;
}

// Spells out the start tag `t`, with xmlns="..." first when `declared`.
void XmlWriter::writeStartTag(const Token& t, bool declared) {
  put('<');
  put(t.name.local);
  bool inSpace = !t.name.space.empty();
  if (declared) writeAttr({}, "xmlns", t.name.space);
  for (const Attr& a : t.attrs) {
    std::string_view space = a.name.space;
    std::string_view local = a.name.local;
    if (local.empty()) continue;
    if (space.empty()) {
      if (local != "xmlns") {
        writeAttr({}, local, a.value);
      } else if (!inSpace && !declared) {
        writeAttr({}, local, {});  // the element's own namespace: none
      }
    } else if (space == kXmlnsNamespace) {
      writeAttr("xmlns", local, a.value);
    } else if (space == kXmlNamespace) {
      writeAttr("xml", local, a.value);
    } else {
      std::string_view prefix = boundPrefix(space);
      std::string made;
      if (prefix.empty()) {
        made = newPrefix(space);
        writeAttr("xmlns", made, space);
        bind(made, space);
        prefix = made;
      }
      writeAttr(prefix, local, a.value);
    }
  }
  put('>');
}

bool XmlWriter::writeEnd(const Token& t, std::string* err) {
  std::string_view local = t.name.local;
  if (local.empty()) {
    *err = "xml: cannot write end tag: the element has no name";
    return false;
  }
  if (stack_.empty()) {
    *err = "xml: cannot write end tag </" + std::string(local) + ">: no element is open";
    return false;
  }
  const OpenElement& open = stack_.back();
  if (str(open.local) != local || str(open.space) != t.name.space) {
    *err = "xml: cannot write end tag </" + std::string(local) +
           ">: the innermost open element is <" + std::string(str(open.local)) + ">";
    return false;
  }
  if (!t.source.empty()) {
    putSource(t.source);
  } else {
    put("</");
    put(local);
    put('>');
  }
  closeInnermost();
  return true;
}

void XmlWriter::openCopied(std::string_view space, std::string_view local) {
  OpenElement open;
  open.bindings = bindings_.size();
  open.arena = arena_.size();
  open.space = keep(space);
  open.local = keep(local);
  stack_.push_back(open);
}

void XmlWriter::closeInnermost() {
  const OpenElement& open = stack_.back();
  unbindTo(open.bindings);
  arena_.resize(open.arena);
  stack_.pop_back();
}

void XmlWriter::writeAttr(std::string_view prefix, std::string_view local, std::string_view value) {
  put(' ');
  if (!prefix.empty()) {
    put(prefix);
    put(':');
  }
  put(local);
  put("=\"");
  writeEscaped(value, true);
  put('"');
}

void XmlWriter::writeEscaped(std::string_view s, bool attr) {
  uint8_t which = attr ? scan::kEscapeAttr : scan::kEscapeText;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p != end) {
    const char* run = p;
    p = scan::skipUnescaped(p, end, which);
    put(run, static_cast<size_t>(p - run));
    if (p == end) break;
    put(kEscapes[static_cast<unsigned char>(*p)]);
    ++p;
  }
}

XmlWriter::Span XmlWriter::keep(std::string_view s) {
  Span span{arena_.size(), s.size()};
  arena_.append(s);
  return span;
}

void XmlWriter::bind(std::string_view prefix, std::string_view space) {
  size_t index = bindings_.size();
  Binding b{keep(prefix), keep(space), std::string::npos, std::string::npos};
  auto [p, freshPrefix] = byPrefix_.try_emplace(std::string(prefix), index);
  if (!freshPrefix) b.shadowed = std::exchange(p->second, index);
  auto [s, freshSpace] = bySpace_.try_emplace(std::string(space), index);
  if (!freshSpace) b.sameSpace = std::exchange(s->second, index);
  bindings_.push_back(b);
}

void XmlWriter::unbindTo(size_t count) {
  while (bindings_.size() > count) {
    const Binding& b = bindings_.back();
    auto restore = [](Index* index, std::string_view key, size_t previous) {
      auto it = index->find(key);
      if (previous == std::string::npos) {
        index->erase(it);
      } else {
        it->second = previous;
      }
    };
    restore(&byPrefix_, str(b.prefix), b.shadowed);
    restore(&bySpace_, str(b.space), b.sameSpace);
    bindings_.pop_back();
  }
}

bool XmlWriter::isBound(std::string_view prefix) const {
  return byPrefix_.find(prefix) != byPrefix_.end();
}

// A prefix that means `space` where the next attribute is written: bound to
// it and not bound again to something else since. Empty when there is none.
std::string_view XmlWriter::boundPrefix(std::string_view space) const {
  auto it = bySpace_.find(space);
  for (size_t i = it == bySpace_.end() ? std::string::npos : it->second; i != std::string::npos;
       i = bindings_[i].sameSpace) {
    std::string_view prefix = str(bindings_[i].prefix);
    if (isUsablePrefix(prefix) && byPrefix_.find(prefix)->second == i) return prefix;
  }
  return {};
}

std::string XmlWriter::newPrefix(std::string_view space) const {
  std::string_view last = space;
  while (!last.empty() && last.back() == '/') last.remove_suffix(1);
  size_t slash = last.rfind('/');
  if (slash != std::string_view::npos) last.remove_prefix(slash + 1);
  if (last.empty() || !isName(last) || last.find(':') != std::string_view::npos) last = "_";
  std::string base;
  if (startsWithXml(last)) base.push_back('_');
  base.append(last);
  std::string prefix = base;
  for (int n = 1; isBound(prefix); ++n) {
    prefix.assign(base).append(1, '_').append(std::to_string(n));
  }
  return prefix;
}

}  // namespace xml
