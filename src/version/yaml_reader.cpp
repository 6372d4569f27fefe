#include "version/yaml_reader.h"

#include <unordered_map>
#include <vector>

#include "text/quote.h"
#include "version/yaml_scalar.h"
#include "version/yaml_tree.h"

namespace yaml {
namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// How a scalar node reads, whatever field it goes to.
struct ScalarReading {
  std::string kind;       // for messages: "!!str", "!!int", ... or the node's own tag
  bool isNull = false;    // leaves the field as it is
  bool isNumber = false;  // `resolved` holds an integer or a floating-point number
  ResolvedScalar resolved;
  bool hasText = true;  // false for !!binary whose base64 does not decode
  std::string text;     // what a text field takes
};

ScalarReading readScalar(const Node& node) {
  ScalarReading r;
  r.kind = "!!str";
  r.text = node.value;
  if (node.tag.empty()) {
    if (!node.plain) return r;  // quoted or block: always text
    r.resolved = resolvePlainScalar(node.value);
    r.kind = kindTag(r.resolved.kind);
    r.isNull = r.resolved.kind == ScalarKind::kNull;
    r.isNumber = r.resolved.kind == ScalarKind::kInt || r.resolved.kind == ScalarKind::kFloat;
    return r;
  }
  if (node.tag == "!") return r;  // the non-specific tag of a quoted scalar
  if (node.tag.compare(0, kCoreTagPrefix.size(), kCoreTagPrefix) != 0) {
    r.kind = node.tag;  // a local or foreign tag: text, named as written
    return r;
  }
  std::string_view name = std::string_view(node.tag).substr(kCoreTagPrefix.size());
  r.kind = "!!";
  r.kind += name;
  if (name == "null") {
    r.isNull = true;
  } else if (name == "binary") {
    r.hasText = decodeBase64(node.value, &r.text);
  } else if (name == "int" || name == "float") {
    // The tag asks for a number; the text must still be one.
    ResolvedScalar res = resolvePlainScalar(node.value);
    if (name == "float" && res.kind == ScalarKind::kInt) {
      res.floatValue = res.intIsUnsigned ? static_cast<double>(res.uintValue)
                                         : static_cast<double>(res.intValue);
      res.kind = ScalarKind::kFloat;
    }
    if ((name == "int" && res.kind == ScalarKind::kInt) ||
        (name == "float" && res.kind == ScalarKind::kFloat)) {
      r.resolved = res;
      r.isNumber = true;
    }
  }
  return r;
}

// An integer that fits, or a floating-point number whose truncation does.
bool toInt64(const ScalarReading& r, int64_t* out) {
  if (!r.isNumber) return false;
  if (r.resolved.kind == ScalarKind::kInt) {
    if (r.resolved.intIsUnsigned) return false;
    *out = r.resolved.intValue;
    return true;
  }
  double f = r.resolved.floatValue;
  // -2^63 <= f < 2^63; false for NaN and the infinities too.
  if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) return false;
  *out = static_cast<int64_t>(f);  // truncates toward zero
  return true;
}

std::string typeError(const Node& node, std::string_view kind, std::string_view into) {
  std::string entry = "line " + std::to_string(node.line) + ": cannot unmarshal ";
  if (node.kind == NodeKind::kSequence) {
    entry += "!!seq";
  } else if (node.kind == NodeKind::kMapping) {
    entry += "!!map";
  } else {
    entry += kind;
    entry += " `";
    if (node.value.size() > 10) {
      entry.append(node.value, 0, 7);
      entry += "...";
    } else {
      entry += node.value;
    }
    entry += '`';
  }
  entry += " into ";
  entry += into;
  return entry;
}

std::string joinProblems(const std::vector<std::string>& problems) {
  std::string text = "yaml: unmarshal errors:";
  for (const std::string& p : problems) {
    text += "\n  ";
    text += p;
  }
  return text;
}

// One entry for every pair of equal scalar keys, ordered by the earlier key
// and then the later one. Returns true when there was any.
bool findRepeatedKeys(const Document& doc, std::vector<std::string>* problems) {
  const size_t pairs = doc.children.size() / 2;
  std::unordered_map<std::string_view, std::vector<size_t>> byText;
  std::vector<size_t> rank(pairs, 0);  // position of each key among its equals
  for (size_t p = 0; p < pairs; ++p) {
    const Node& key = doc.nodes[doc.children[2 * p].node];
    if (key.kind != NodeKind::kScalar) continue;
    std::vector<size_t>& same = byText[key.value];
    rank[p] = same.size();
    same.push_back(p);
  }
  size_t found = 0;
  for (size_t p = 0; p < pairs; ++p) {
    const Node& key = doc.nodes[doc.children[2 * p].node];
    if (key.kind != NodeKind::kScalar) continue;
    const std::vector<size_t>& same = byText[key.value];
    for (size_t k = rank[p] + 1; k < same.size(); ++k) {
      if (found == kMaxRepeatedKeyEntries) {
        problems->push_back("too many repeated keys; the first " +
                            std::to_string(kMaxRepeatedKeyEntries) + " are listed");
        return true;
      }
      ++found;
      problems->push_back("line " + std::to_string(doc.children[2 * same[k]].line) +
                          ": mapping key " + quoteText(key.value) + " already defined at line " +
                          std::to_string(doc.children[2 * p].line));
    }
  }
  return found > 0;
}

void decodeInt(const Node& node, int64_t* field, std::vector<std::string>* problems) {
  if (node.kind != NodeKind::kScalar) {
    problems->push_back(typeError(node, "", "int"));
    return;
  }
  ScalarReading r = readScalar(node);
  if (r.isNull) return;
  int64_t value = 0;
  if (toInt64(r, &value)) {
    *field = value;
  } else {
    problems->push_back(typeError(node, r.kind, "int"));
  }
}

void decodeText(const Node& node, std::string* field, std::vector<std::string>* problems) {
  if (node.kind != NodeKind::kScalar) {
    problems->push_back(typeError(node, "", "string"));
    return;
  }
  ScalarReading r = readScalar(node);
  if (r.isNull) return;
  if (r.hasText) {
    *field = std::move(r.text);
  } else {
    problems->push_back(typeError(node, r.kind, "string"));
  }
}

}  // namespace

bool decodeVersionYaml(std::string_view content, version::versionConfig* record, std::string* err) {
  Document doc;
  if (!parseFirstDocument(content, &doc, err)) return false;
  if (doc.empty) return true;

  std::vector<std::string> problems;
  const Node& root = doc.nodes[0];
  if (root.kind != NodeKind::kMapping) {
    if (root.kind == NodeKind::kScalar && readScalar(root).isNull) return true;
    problems.push_back(typeError(root, readScalar(root).kind, "main.versionConfig"));
    *err = joinProblems(problems);
    return false;
  }
  if (findRepeatedKeys(doc, &problems)) {
    *err = joinProblems(problems);
    return false;
  }
  for (size_t i = 0; i + 1 < doc.children.size(); i += 2) {
    const Node& key = doc.nodes[doc.children[i].node];
    const Node& value = doc.nodes[doc.children[i + 1].node];
    if (key.kind != NodeKind::kScalar) continue;
    if (key.value == "major") {
      decodeInt(value, &record->Major, &problems);
    } else if (key.value == "minor") {
      decodeInt(value, &record->Minor, &problems);
    } else if (key.value == "patch") {
      decodeInt(value, &record->Patch, &problems);
    } else if (key.value == "prerelease") {
      decodeText(value, &record->Prerelease, &problems);
    }
  }
  if (problems.empty()) return true;
  *err = joinProblems(problems);
  return false;
}

}  // namespace yaml
