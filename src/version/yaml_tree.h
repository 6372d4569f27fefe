// The first document of a YAML text as a small tree of nodes, built from the
// YAML parser's events without recursion. Only what decoding the version
// file can look at is kept: the root, its direct children, and every node
// that carries an anchor (an alias anywhere may refer to it). Aliases are
// never expanded: an alias among the root's children simply refers to the
// anchored node, so a small file cannot make a large tree.
#ifndef QBS_VERSION_YAML_TREE_H_
#define QBS_VERSION_YAML_TREE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yaml {

enum class NodeKind { kScalar, kSequence, kMapping };

struct Node {
  NodeKind kind = NodeKind::kScalar;
  // The explicit tag in full form ("tag:yaml.org,2002:str", "!", "!local");
  // empty when the node has none.
  std::string tag;
  // A scalar's text once quotes, escapes and line folding are undone.
  std::string value;
  bool plain = false;  // a scalar written without quotes or block indicator
  size_t line = 0;     // 1-based line on which the node starts
};

// One child of the root: the node it is (for an alias, the anchored node)
// and the 1-based line on which it stands in the collection.
struct Child {
  size_t node = 0;
  size_t line = 0;
};

struct Document {
  bool empty = true;            // no document in the text at all
  std::vector<Node> nodes;      // nodes[0] is the root unless `empty`
  std::vector<Child> children;  // the root's children in order (a mapping's
                                // keys and values alternate)
};

// Collections may nest this deep; one level more is a syntax error.
constexpr size_t kMaxNestingDepth = 10000;

// Parses the first document of `content` (UTF-8 with or without a byte-order
// mark, or UTF-16 with one); later documents are not looked at. On a syntax
// error returns false and sets *err to "yaml: " and the problem, with
// "line N: " before it when the problem has a line; *doc is then unspecified.
bool parseFirstDocument(std::string_view content, Document* doc, std::string* err);

}  // namespace yaml

#endif  // QBS_VERSION_YAML_TREE_H_
