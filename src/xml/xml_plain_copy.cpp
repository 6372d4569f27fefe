#include "xml/xml_plain_copy.h"

#include <cstddef>

#include "xml/xml_scan.h"

namespace xml {
namespace {

bool isWatched(std::string_view name, std::span<const std::string_view> watched) {
  for (std::string_view w : watched) {
    if (w == name) return true;
  }
  return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name of ASCII name bytes only, without colon, starting at `p`: where it
// ends, or nullptr when there is none such (or the input ends in it).
const char* plainName(const char* p, const char* end) {
  const char* stop = scan::skipAsciiName(p, end);
  if (stop == p || stop == end || scan::kNameTable[scan::byteOf(stop)] != 0) return nullptr;
  unsigned char first = scan::byteOf(p);
  bool asciiStart = ((first | 0x20) >= 'a' && (first | 0x20) <= 'z') || first == '_';
  return asciiStart ? stop : nullptr;
}

}  // namespace

void copyPlainTokens(XmlReader* reader, XmlWriter* writer,
                     std::span<const std::string_view> watched) {
  XmlReader& r = *reader;
  XmlWriter& w = *writer;
  if (r.status_ != XmlReader::Status::kToken || r.closePending_) return;
  if (r.popPending_) {
    r.popPending_ = false;
    r.closeElement();
  }
  const char* p = r.p_;  // where the next token begins
  const char* end = r.end_;
  while (p != end) {
    if (*p != '<') {
      const char* stop = scan::skipPlainText(p, end, scan::kPlainInText);
      if (stop == end || *stop != '<') break;
      w.putSource(std::string_view(p, static_cast<size_t>(stop - p)));
      p = stop;
      continue;
    }
    if (end - p < 2) break;
    if (p[1] == '/') {
      // "</" and the open element's name, then ">" right after it.
      if (r.stack_.empty() || w.stack_.empty()) break;
      const XmlReader::OpenElement& open = r.stack_.back();
      size_t n = open.raw.size();
      if (static_cast<size_t>(end - p) < n + 3 || (open.seen & scan::kColon) != 0 ||
          std::string_view(p + 2, n) != open.raw || p[n + 2] != '>' ||
          isWatched(open.name.local, watched)) {
        break;
      }
      w.putSource(std::string_view(p, n + 3));
      w.closeInnermost();
      r.closeElement();
      p += n + 3;
      continue;
    }
    if (p[1] == '!') {
      // Comments only; the text ends at the first "--", which must close it.
      if (end - p < 4 || p[2] != '-' || p[3] != '-') break;
      std::string_view rest(p + 4, static_cast<size_t>(end - p - 4));
      size_t dashes = rest.find("--");
      if (dashes == std::string_view::npos || dashes + 2 == rest.size() ||
          rest[dashes + 2] != '>') {
        break;
      }
      w.putSource(std::string_view(p, 4 + dashes + 3));
      p += 4 + dashes + 3;
      continue;
    }

    // A start tag: its element takes the default namespace in scope, which
    // must be its parent's, or the writer would declare it.
    const char* nameEnd = plainName(p + 1, end);
    if (nameEnd == nullptr) break;
    std::string_view name(p + 1, static_cast<size_t>(nameEnd - p - 1));
    if (isWatched(name, watched)) break;
    std::string_view space = r.resolve({}, true);
    if (space != (r.stack_.empty() ? std::string_view() : r.stack_.back().name.space)) break;
    const char* s = nameEnd;  // after the name or the last attribute
    bool plain = true;
    for (;;) {
      if (*s != ' ' || end - s < 2) break;
      const char* attrEnd = plainName(s + 1, end);
      if (attrEnd == nullptr) break;
      std::string_view attr(s + 1, static_cast<size_t>(attrEnd - s - 1));
      if (attr == "xmlns" || end - attrEnd < 3 || attrEnd[0] != '=' || attrEnd[1] != '"') {
        plain = false;
        break;
      }
      const char* value = attrEnd + 2;
      const char* stop = scan::skipPlainText(value, end, scan::kPlainInValue);
      if (stop == end || *stop != '"' || stop + 1 == end) {
        plain = false;
        break;
      }
      s = stop + 1;
    }
    if (!plain) break;
    const char* formEnd = s;
    while (s != end && isSpace(*s)) ++s;
    if (s == end) break;
    bool empty = false;  // an empty-element tag
    if (*s == '/') {
      if (end - s < 2 || s[1] != '>') break;
      empty = true;
      s += 2;
    } else if (*s == '>') {
      if (s == formEnd) ++formEnd;
      ++s;
    } else {
      break;
    }
    w.putSource(std::string_view(p, static_cast<size_t>(formEnd - p)));
    if (formEnd[-1] != '>') w.put('>');
    if (empty) {
      // Opened and closed at once: the writer's end tag, and neither side
      // keeps the element.
      w.put("</");
      w.put(name);
      w.put('>');
    } else {
      r.stack_.push_back({Name{space, name}, r.bindings_.size(), name, 0});
      w.openCopied(space, name);
    }
    p = s;
  }
  r.p_ = p;
}

}  // namespace xml
