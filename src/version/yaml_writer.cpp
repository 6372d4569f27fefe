/*
 * Builds the text of the version file, writing the three numbers in decimal and then the
 * prerelease tag in a form that should read back unchanged. encodeVersionYaml asks chooseTagForm
 * for that form, and chooseTagForm gathers facts about the characters in a single pass before
 * applying its rules in a fixed order. The append helpers do not repeat those checks: they trust
 * that the tag is valid UTF-8 or non-empty where they need it, so a reordered rule can hand them
 * input they cannot write.
 */
#include "version/yaml_writer.h"

#include "text/utf8.h"
#include "version/yaml_scalar.h"

namespace yaml {
namespace {

// Characters that may stand in a YAML file as they are.
bool isPrintable(char32_t cp) {
  // Tab, carriage return and U+0085 fall outside these ranges, and so does everything above
  // U+FFFF. U+2028 and U+2029 fall inside, which is why callers test for them separately.
  return cp == 0x0A || (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD && cp != 0xFEFF);
}

bool isLineBreak(char32_t cp) {
  return cp == 0x0A || cp == 0x0D || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// What the form rules need to know about a tag, gathered in one pass.
struct TagFacts {
  bool validUtf8 = true;
  bool lineFeed = false;
  bool tab = false;
  bool nonPrintable = false;     // the tab not counted
  bool paragraphBreaks = false;  // U+2028 or U+2029
  bool spaceBeforeBreak = false;
};

TagFacts examine(std::string_view tag) {
  TagFacts facts;
  bool previousSpace = false;
  for (size_t i = 0; i < tag.size();) {
    char32_t cp = 0;
    size_t n = text::decodeUtf8(tag, i, &cp);
    // The remaining facts are incomplete after this return, so validUtf8 has to be checked before
    // any of them.
    if (n == 0) {
      facts.validUtf8 = false;
      return facts;
    }
    i += n;
    if (cp == '\n') facts.lineFeed = true;
    // Kept apart from nonPrintable because a tab may stand in a literal block but forces double
    // quotes on a tag without a line feed.
    if (cp == '\t') {
      facts.tab = true;
    } else if (!isPrintable(cp)) {
      facts.nonPrintable = true;
    }
    if (cp == 0x2028 || cp == 0x2029) facts.paragraphBreaks = true;
    if (isLineBreak(cp) && previousSpace) facts.spaceBeforeBreak = true;
    previousSpace = cp == ' ';
  }
  return facts;
}

bool isLeadingIndicator(char c) {
  switch (c) {
    case '#':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '&':
    case '*':
    case '!':
    case '|':
    case '>':
    case '\'':
    case '"':
    case '%':
    case '@':
    case '`':
      return true;
    default:
      return false;
  }
}

// Rule 4: texts that a plain scalar cannot hold but single quotes can.
bool needsSingleQuotes(std::string_view tag) {
  // The tag must not be empty, as front() and back() are read unchecked.
  if (tag.front() == ' ' || tag.back() == ' ') return true;
  if (tag.substr(0, 3) == "---" || tag.substr(0, 3) == "...") return true;
  char first = tag.front();
  if (isLeadingIndicator(first)) return true;
  // These three are indicators only when alone or before a space: "-beta" stays plain, "- beta" is
  // quoted.
  if ((first == '?' || first == ':' || first == '-') && (tag.size() == 1 || tag[1] == ' ')) {
    return true;
  }
  for (size_t i = 1; i < tag.size(); ++i) {
    if (tag[i] == ':' && (i + 1 == tag.size() || tag[i + 1] == ' ')) return true;
    if (tag[i] == '#' && tag[i - 1] == ' ') return true;
  }
  return false;
}

void appendHex(std::string* out, uint32_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    *out += kHex[(value >> shift) & 0xF];
  }
}

void appendDoubleQuoted(std::string* out, std::string_view tag) {
  *out += '"';
  for (size_t i = 0; i < tag.size();) {
    char32_t cp = 0;
    size_t n = text::decodeUtf8(tag, i, &cp);  // the tag is known to be valid
    std::string_view bytes = tag.substr(i, n);
    i += n;
    // isPrintable accepts the line feed, U+2028 and U+2029, so the line break test is what gets
    // them escaped; a raw break inside quotes would be folded.
    if (isPrintable(cp) && !isLineBreak(cp) && cp != '"' && cp != '\\') {
      *out += bytes;
      continue;
    }
    *out += '\\';
    switch (cp) {
      case 0x00:
        *out += '0';
        break;
      case 0x07:
        *out += 'a';
        break;
      case 0x08:
        *out += 'b';
        break;
      case 0x09:
        *out += 't';
        break;
      case 0x0A:
        *out += 'n';
        break;
      case 0x0B:
        *out += 'v';
        break;
      case 0x0C:
        *out += 'f';
        break;
      case 0x0D:
        *out += 'r';
        break;
      case 0x1B:
        *out += 'e';
        break;
      case 0x22:
        *out += '"';
        break;
      case 0x5C:
        *out += '\\';
        break;
      case 0x85:
        *out += 'N';
        break;
      case 0x2028:
        *out += 'L';
        break;
      case 0x2029:
        *out += 'P';
        break;
      default:
        if (cp <= 0xFF) {
          *out += 'x';
          appendHex(out, cp, 2);
        } else if (cp <= 0xFFFF) {
          *out += 'u';
          appendHex(out, cp, 4);
        } else {
          *out += 'U';
          appendHex(out, cp, 8);
        }
    }
  }
  *out += '"';
}

void appendSingleQuoted(std::string* out, std::string_view tag) {
  *out += '\'';
  for (char c : tag) {
    if (c == '\'') *out += '\'';
    *out += c;
  }
  *out += '\'';
}

// The tag holds a line feed and no other kind of line break.
void appendLiteralBlock(std::string* out, std::string_view tag) {
  *out += '|';
  // Without an explicit indentation the reader takes it from the first line,
  // which fails when that line starts with a space, a tab or is empty.
  char first = tag.front();
  // The digit must equal the number of spaces put before each line below.
  if (first == ' ' || first == '\n' || first == '\t') *out += '4';
  size_t trailing = 0;
  while (trailing < tag.size() && tag[tag.size() - 1 - trailing] == '\n') ++trailing;
  // The sign tells the reader what to do with final line feeds: "a\nb" takes '-' to drop the one
  // written after b, "a\nb\n" needs no sign, and "a\n\n" takes '+' to keep both. A lone "\n" also
  // needs '+', since without text before it the default would drop it; it is written as "|4+\n\n".
  if (trailing == 0) {
    *out += '-';
  } else if (trailing >= 2 || tag.size() == 1) {
    *out += '+';
  }
  *out += '\n';
  size_t start = 0;
  while (start < tag.size()) {
    size_t end = tag.find('\n', start);
    std::string_view line = tag.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) {
      *out += "    ";
      *out += line;
    }
    *out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace

TagForm chooseTagForm(std::string_view tag) {
  TagFacts facts = examine(tag);
  if (!facts.validUtf8) return TagForm::kBinary;
  if (facts.lineFeed) {
    // A space at the very end has no break after it, so examine does not flag it and back() is
    // tested here.
    if (tag.back() == ' ' || facts.spaceBeforeBreak || facts.nonPrintable ||
        facts.paragraphBreaks) {
      return TagForm::kDoubleQuoted;
    }
    return TagForm::kLiteralBlock;
  }
  // Runs before needsSingleQuotes, which cannot take the empty tag; by the resolver's rules that
  // tag is null and is settled here.
  if (plainTextIsAmbiguous(tag)) return TagForm::kDoubleQuoted;
  if (facts.tab || facts.nonPrintable || facts.paragraphBreaks) return TagForm::kDoubleQuoted;
  if (needsSingleQuotes(tag)) return TagForm::kSingleQuoted;
  return TagForm::kPlain;
}

std::string encodeVersionYaml(const version::versionConfig& record) {
  const std::string& tag = record.Prerelease;
  std::string out;
  out.reserve(48 + tag.size() * 2);
  out += "major: ";
  out += std::to_string(record.Major);
  out += "\nminor: ";
  out += std::to_string(record.Minor);
  out += "\npatch: ";
  out += std::to_string(record.Patch);
  out += "\nprerelease: ";
  switch (chooseTagForm(tag)) {
    case TagForm::kPlain:
      out += tag;
      break;
    case TagForm::kSingleQuoted:
      appendSingleQuoted(&out, tag);
      break;
    case TagForm::kDoubleQuoted:
      appendDoubleQuoted(&out, tag);
      break;
    case TagForm::kLiteralBlock:
      appendLiteralBlock(&out, tag);
      return out;  // the block ends with its own line feed
    case TagForm::kBinary:
      // Without the explicit tag the base64 would read back as ordinary text. A single byte FF is
      // written as "!!binary /w==".
      out += "!!binary ";
      out += encodeBase64(tag);
      break;
  }
  out += '\n';
  return out;
}

}  // namespace yaml
