#include "xml/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/quote.h"
#include "xml/xml_scan.h"

namespace xml {
namespace {

using scan::kNameTable;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of the pseudo-attribute `name` in an XML declaration's content,
// e.g. version="1.0". Parsing stops at the first thing that is not
// `name = "value"` or `name = 'value'`.
bool declarationValue(std::string_view content, std::string_view name, std::string_view* value) {
  // For `version='1.0' encoding="Utf-8"` and the name encoding, the first round reads version,
  // finds no match and continues after its closing quote; the second round matches and yields
  // Utf-8. The first match wins, and *value is left alone when the result is false.
  size_t i = 0;
  auto skip = [&] {
    while (i < content.size() && isSpace(content[i])) ++i;
  };
  for (;;) {
    skip();
    size_t start = i;
    while (i < content.size() && kNameTable[static_cast<unsigned char>(content[i])]) ++i;
    // An empty key means the end of the content or a byte that cannot be part of a name; either
    // way there is no further pair.
    if (i == start) return false;
    std::string_view key = content.substr(start, i - start);
    skip();
    if (i == content.size() || content[i] != '=') return false;
    ++i;
    skip();
    if (i == content.size() || (content[i] != '"' && content[i] != '\'')) return false;
    // The value ends at the same kind of quote that opened it, so the other kind may appear
    // inside.
    size_t close = content.find(content[i], i + 1);
    if (close == std::string_view::npos) return false;
    if (key == name) {
      *value = content.substr(i + 1, close - i - 1);
      return true;
    }
    i = close + 1;
  }
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this form of std::equal reads as many bytes from b as a has.
  // Only A to Z are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

XmlReader::XmlReader(std::string_view input)
    : begin_(input.data()), p_(input.data()), end_(input.data() + input.size()) {}

XmlReader::Status XmlReader::next(Token* token) {
  if (status_ != Status::kToken) return status_;
  if (popPending_) {
    popPending_ = false;
    closeElement();
  }
  // Field by field: assigning a whole Token{} compiles to a slow string store.
  token->name = {};
  token->attrs = {};
  token->target = {};
  token->text = {};
  token->source = {};
  if (closePending_) {
    closePending_ = false;
    token->kind = TokenKind::kEndElement;
    token->name = stack_.back().name;
    popPending_ = true;
    return Status::kToken;
  }
  if (p_ == end_) {
    if (!stack_.empty()) {
      unexpectedEof();
      return status_;
    }
    status_ = Status::kEnd;
    return status_;
  }
  scratch_.clear();
  tokenStart_ = p_;
  if (!readToken(token)) return status_;
  return Status::kToken;
}

bool XmlReader::syntaxError(const char* at, std::string_view message) {
  // Lines are counted only when an error occurs, so normal reading keeps no line number. `at` is
  // mostly the position after the offending byte, which means that a line feed there counts too.
  // The false result lets callers return this call directly.
  size_t line = 1 + static_cast<size_t>(std::count(begin_, at, '\n'));
  error_ = "XML syntax error on line " + std::to_string(line) + ": ";
  error_.append(message);
  status_ = Status::kError;
  return false;
}

void XmlReader::skipSpace() {
  while (p_ != end_ && isSpace(*p_)) ++p_;
}

// Inline: it runs for every tag and attribute, and its results then stay
// in registers.
inline bool XmlReader::readName(std::string_view* name) {
  const char* start = p_;
  uint8_t seen = 0;
  p_ = scan::skipName(p_, end_, &seen);
  nameSeen_ = seen;
  // A name always stands inside markup, so the input cannot end here.
  if (p_ == end_) return unexpectedEof();
  *name = std::string_view(start, static_cast<size_t>(p_ - start));
  if (p_ == start) return true;
  unsigned char first = scan::byteOf(start);
  bool asciiStart =
      ((first | 0x20) >= 'a' && (first | 0x20) <= 'z') || first == '_' || first == ':';
  if ((seen & scan::kHigh) == 0 && asciiStart) return true;
  return checkName(*name);
}

bool XmlReader::checkName(std::string_view name) {
  if ((nameSeen_ & scan::kHigh) != 0 && isName(name)) return true;
  return syntaxError(p_, "invalid XML name: " + std::string(name));
}

// The common case of readText, inline: a text that runs to its end without
// a byte that needs attention is a view of the input. Anything else is left
// to readText, from the start of the text.
inline bool XmlReader::readPlainText(char quote, TextRef* out) {
  const char* start = p_;
  const char* stop =
      scan::skipPlainText(p_, end_, quote == 0 ? scan::kPlainInText : scan::kPlainInValue);
  if (stop == end_ || *stop != (quote == 0 ? '<' : quote)) return readText(quote, out);
  p_ = quote == 0 ? stop : stop + 1;
  textPlain_ = true;
  *out = TextRef{start, 0, static_cast<size_t>(stop - start)};
  return true;
}

bool XmlReader::readCharData(Token* t) {
  TextRef text;
  if (!readPlainText(0, &text)) return false;
  t->kind = TokenKind::kCharData;
  std::string_view v = view(text);
  t->text = v;
  if (textPlain_) t->source = v;
  return true;
}

inline void XmlReader::splitName(std::string_view raw, uint8_t seen, Name* name) const {
  name->space = {};
  name->local = raw;
  if ((seen & scan::kColon) != 0) splitPrefix(raw, name);
}

void XmlReader::splitPrefix(std::string_view raw, Name* name) const {
  size_t colon = raw.find(':');
  // The part after the colon must be able to stand alone as a name, since
  // the writer puts it out without its prefix.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == raw.size() ||
      raw.find(':', colon + 1) != std::string_view::npos || !isName(raw.substr(colon + 1))) {
    return;
  }
  name->space = raw.substr(0, colon);
  name->local = raw.substr(colon + 1);
}

std::string_view XmlReader::resolveBound(std::string_view prefix, bool isElement) const {
  if (prefix == "xml") return kXmlNamespace;
  if (prefix == "xmlns" && !isElement) return kXmlnsNamespace;
  if (!current_.empty()) {
    auto it = current_.find(prefix);
    if (it != current_.end()) return bindings_[it->second].value;
  }
  return prefix;  // no default namespace, or an undeclared prefix
}

void XmlReader::closeElement() {
  // Undoes the element's declarations from the newest back to the mark. After `<a xmlns="N"><b
  // xmlns="">`, closing b points the empty prefix back at the binding of a; closing a erases it.
  size_t mark = stack_.back().bindings;
  while (bindings_.size() > mark) {
    const Binding& b = bindings_.back();
    if (b.shadowed == std::string_view::npos) {
      current_.erase(b.prefix);
    } else {
      current_[b.prefix] = b.shadowed;
    }
    // Owned values were added in the same order as their bindings, so the last one belongs to the
    // binding being removed.
    if (b.owned) ownedValues_.pop_back();
    bindings_.pop_back();
  }
  stack_.pop_back();
}

// Each reading function starts with p_ just past the opener tested here. An input that stops
// inside an opener is an unexpected EOF rather than an invalid sequence.
bool XmlReader::readToken(Token* t) {
  if (*p_ != '<') return readCharData(t);
  if (++p_ == end_) return unexpectedEof();
  switch (*p_) {
    case '/':
      ++p_;
      return readEndTag(t);
    case '?':
      ++p_;
      return readProcInst(t);
    case '!':
      if (++p_ == end_) return unexpectedEof();
      if (*p_ == '-') {
        if (++p_ == end_) return unexpectedEof();
        if (*p_++ != '-') return syntaxError(p_, "invalid sequence <!- not part of <!--");
        return readComment(t);
      }
      if (*p_ == '[') {
        ++p_;
        // Compared byte by byte to tell the two failures apart: "<![CDA" at the end of input is an
        // EOF, while "<![CDAT[" fails at the second bracket.
        for (char want : std::string_view("CDATA[")) {
          if (p_ == end_) return unexpectedEof();
          if (*p_++ != want) return syntaxError(p_, "invalid <![ sequence");
        }
        return readCData(t);
      }
      return readDirective(t);
    default:
      return readStartTag(t);
  }
}

bool XmlReader::readStartTag(Token* t) {
  std::string_view raw;
  if (!readName(&raw)) return false;
  if (raw.empty()) return syntaxError(p_, "expected element name after <");
  uint8_t rawSeen = nameSeen_;
  attrs_.clear();
  attrValues_.clear();
  bool prefixed = false;         // some attribute has a prefix
  bool declares = false;         // some attribute declares a namespace
  bool unescapedValues = false;  // some value lives in scratch_
  // Whether the tag so far is spelled as the writer spells it.
  bool plain = (rawSeen & scan::kColon) == 0;
  const char* formEnd;  // where the writer's form of the tag, without ">", ends
  for (;;) {
    formEnd = p_;
    skipSpace();
    if (p_ == end_) return unexpectedEof();
    char c = *p_++;
    if (c == '/') {
      if (p_ == end_) return unexpectedEof();
      if (*p_++ != '>') return syntaxError(p_, "expected /> in element");
      closePending_ = true;
      break;
    }
    if (c == '>') {
      if (p_ - 1 == formEnd) formEnd = p_;  // the ">" is part of the form
      break;
    }
    --p_;
    plain = plain && p_ - formEnd == 1 && *formEnd == ' ';
    std::string_view attrName;
    if (!readName(&attrName)) return false;
    if (attrName.empty()) return syntaxError(p_, "expected attribute name in element");
    plain =
        plain && (nameSeen_ & scan::kColon) == 0 && end_ - p_ >= 2 && p_[0] == '=' && p_[1] == '"';
    skipSpace();
    if (p_ == end_) return unexpectedEof();
    if (*p_++ != '=') return syntaxError(p_, "attribute name without = in element");
    skipSpace();
    if (p_ == end_) return unexpectedEof();
    char quote = *p_++;
    if (quote != '"' && quote != '\'') {
      return syntaxError(p_, "unquoted or missing attribute value in element");
    }
    TextRef value;
    if (!readPlainText(quote, &value)) return false;
    plain = plain && textPlain_;
    Attr& a = attrs_.emplace_back();
    splitName(attrName, nameSeen_, &a.name);  // name.space: the prefix until resolved
    if (!a.name.space.empty()) {
      prefixed = true;
      declares |= a.name.space == "xmlns";
    } else {
      declares |= a.name.local == "xmlns";
    }
    if (value.data != nullptr) {
      a.value = view(value);
    } else {
      unescapedValues = true;
      attrValues_.resize(attrs_.size());
      attrValues_.back() = value;
    }
  }
  // The scratch buffer is complete only now, so values in it become views here.
  if (unescapedValues) {
    for (size_t i = 0; i < attrValues_.size(); ++i) {
      if (attrValues_[i].data == nullptr && attrValues_[i].len != kNotScratch) {
        attrs_[i].value = view(attrValues_[i]);
      }
    }
  }

  // Declarations first: they apply to the element's own name and attributes.
  size_t mark = bindings_.size();
  for (size_t i = 0; declares && i < attrs_.size(); ++i) {
    const Attr& a = attrs_[i];
    std::string_view prefix;
    if (a.name.space.empty() && a.name.local == "xmlns") {
      prefix = {};
    } else if (a.name.space == "xmlns") {
      prefix = a.name.local;
      if (prefix == "xml") continue;  // always the XML namespace
    } else {
      continue;
    }
    Binding b{prefix, a.value, false, std::string_view::npos};
    if (i < attrValues_.size() && attrValues_[i].len != kNotScratch) {
      b.value = ownedValues_.emplace_back(a.value);
      b.owned = true;
    }
    auto [it, fresh] = current_.try_emplace(prefix, bindings_.size());
    if (!fresh) {
      b.shadowed = it->second;
      it->second = bindings_.size();
    }
    bindings_.push_back(b);
  }
  Name name;
  splitName(raw, rawSeen, &name);
  // The name's parts are set one by one: copying a Name whose halves were
  // just stored apart would wait for the stores to complete.
  std::string_view space = resolve(name.space, true);
  std::string_view local = name.local;
  if (prefixed) {
    for (Attr& a : attrs_) a.name.space = resolve(a.name.space, false);
  }
  stack_.push_back({Name{space, local}, mark, raw, rawSeen});

  t->kind = TokenKind::kStartElement;
  t->name.space = space;
  t->name.local = local;
  t->attrs = attrs_;
  if (plain && !declares) {
    t->source = std::string_view(tokenStart_, static_cast<size_t>(formEnd - tokenStart_));
  }
  return true;
}

bool XmlReader::readEndTag(Token* t) {
  // Mostly the end tag repeats the open element's name byte for byte; that
  // name was checked and resolved already, and resolves the same way here,
  // since the element's own bindings are still in force.
  bool known = false;
  Name name;
  if (!stack_.empty()) {
    const OpenElement& open = stack_.back();
    size_t n = open.raw.size();
    if (static_cast<size_t>(end_ - p_) > n && std::string_view(p_, n) == open.raw &&
        kNameTable[scan::byteOf(p_ + n)] == 0) {
      p_ += n;
      nameSeen_ = open.seen;
      name.local = open.name.local;
      known = true;
    }
  }
  if (!known) {
    std::string_view raw;
    if (!readName(&raw)) return false;
    if (raw.empty()) return syntaxError(p_, "expected element name after </");
    splitName(raw, nameSeen_, &name);
  }
  const char* nameEnd = p_;
  skipSpace();
  if (p_ == end_) return unexpectedEof();
  if (*p_++ != '>') {
    return syntaxError(p_, "invalid characters between </" + std::string(name.local) + " and >");
  }
  if (!known) {
    if (stack_.empty()) {
      return syntaxError(p_, "unexpected end element </" + std::string(name.local) + ">");
    }
    const Name& open = stack_.back().name;
    if (open.local != name.local) {
      return syntaxError(p_, "element <" + std::string(open.local) + "> closed by </" +
                                 std::string(name.local) + ">");
    }
    std::string_view space = resolve(name.space, true);
    if (space != open.space) {
      return syntaxError(p_, "element <" + std::string(open.local) + "> in space " +
                                 std::string(open.space) + "closed by </" +
                                 std::string(name.local) + "> in space " + std::string(space));
    }
  }
  t->kind = TokenKind::kEndElement;
  t->name = stack_.back().name;
  if ((nameSeen_ & scan::kColon) == 0 && p_ - 1 == nameEnd) {
    t->source = std::string_view(tokenStart_, static_cast<size_t>(p_ - tokenStart_));
  }
  popPending_ = true;  // its bindings stay until the caller is done with the token
  return true;
}

bool XmlReader::readProcInst(Token* t) {
  std::string_view target;
  if (!readName(&target)) return false;
  if (target.empty()) return syntaxError(p_, "expected target name after <?");
  skipSpace();
  std::string_view rest(p_, static_cast<size_t>(end_ - p_));
  size_t close = rest.find("?>");
  if (close == std::string_view::npos) return unexpectedEof();
  std::string_view content = rest.substr(0, close);
  p_ += close + 2;
  // Only the exact target "xml" is checked, wherever it stands in the document.
  if (target == "xml" && !checkDeclaration(content)) return false;
  t->kind = TokenKind::kProcInst;
  t->target = target;
  t->text = content;
  return true;
}

bool XmlReader::checkDeclaration(std::string_view content) {
  std::string_view value;
  // A declaration without a version passes, as does one with a missing or empty encoding. The
  // errors are set directly because syntaxError() would put a line number in front.
  if (declarationValue(content, "version", &value) && value != "1.0") {
    error_ = "xml: unsupported version " + quoteText(value) + "; only version 1.0 is supported";
    status_ = Status::kError;
    return false;
  }
  if (declarationValue(content, "encoding", &value) && !value.empty() &&
      !equalsIgnoringAsciiCase(value, "utf-8")) {
    error_ = "xml: encoding " + quoteText(value) + " cannot be read; only UTF-8 is supported";
    status_ = Status::kError;
    return false;
  }
  return true;
}

bool XmlReader::readComment(Token* t) {
  std::string_view rest(p_, static_cast<size_t>(end_ - p_));
  size_t dashes = rest.find("--");
  if (dashes == std::string_view::npos || dashes + 2 == rest.size()) return unexpectedEof();
  if (rest[dashes + 2] != '>') {
    p_ += dashes + 3;
    return syntaxError(p_, "invalid sequence \"--\" not allowed in comments");
  }
  t->kind = TokenKind::kComment;
  t->text = rest.substr(0, dashes);
  p_ += dashes + 3;
  t->source = std::string_view(tokenStart_, static_cast<size_t>(p_ - tokenStart_));
  return true;
}

// Finds the ">" that matches the opening "<!" by counting nested pairs outside quotes. In `DOCTYPE
// a [<!ENTITY x "y>">]>` the inner "<" raises depth to 1, the quoted ">" is ignored, the next one
// brings depth back to 0 and the last ends the directive.
bool XmlReader::readDirective(Token* t) {
  const char* start = p_;
  const char* run = p_;  // bytes not yet copied when a comment was cut out
  bool cut = false;
  size_t off = scratch_.size();
  char quote = 0;
  size_t depth = 0;
  for (;;) {
    if (p_ == end_) return unexpectedEof();
    char c = *p_;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (depth == 0) break;
      --depth;
    } else if (c == '<') {
      // Comments are looked for only outside quotes, and a quote or ">" within one has no effect.
      // The bytes since the last cut go to scratch_, and run restarts after the comment.
      if (end_ - p_ >= 4 && p_[1] == '!' && p_[2] == '-' && p_[3] == '-') {
        std::string_view rest(p_ + 4, static_cast<size_t>(end_ - p_ - 4));
        size_t close = rest.find("-->");
        if (close == std::string_view::npos) return unexpectedEof();
        scratch_.append(run, p_);
        cut = true;
        p_ += 4 + close + 3;
        run = p_;
        continue;
      }
      ++depth;
    }
    ++p_;
  }
  t->kind = TokenKind::kDirective;
  if (cut) {
    scratch_.append(run, p_);
    // The view is taken after the last append, since growing scratch_ may move its bytes.
    t->text = std::string_view(scratch_).substr(off);
  } else {
    t->text = std::string_view(start, static_cast<size_t>(p_ - start));
  }
  ++p_;
  return true;
}

}  // namespace xml
