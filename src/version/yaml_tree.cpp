#include "version/yaml_tree.h"

#include <yaml.h>

#include <unordered_map>

namespace yaml {
namespace {

constexpr size_t kNotKept = static_cast<size_t>(-1);

class ParserHandle {
 public:
  ParserHandle() : ok_(yaml_parser_initialize(&parser_) != 0) {}
  ~ParserHandle() { yaml_parser_delete(&parser_); }
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_;
  bool ok_;
};

class EventHandle {
 public:
  EventHandle() = default;
  ~EventHandle() {
    if (live_) yaml_event_delete(&event_);
  }
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;

  // Fetches the next event; false on a parse error.
  bool next(yaml_parser_t* parser) {
    if (live_) yaml_event_delete(&event_);
    live_ = yaml_parser_parse(parser, &event_) != 0;
    return live_;
  }
  const yaml_event_t& get() const { return event_; }

 private:
  yaml_event_t event_{};
  bool live_ = false;
};

// "yaml: line N: problem", without the line part when `line` is 0.
std::string syntaxError(size_t line, std::string_view problem) {
  std::string text = "yaml: ";
  if (line != 0) {
    text += "line ";
    text += std::to_string(line);
    text += ": ";
  }
  text += problem;
  return text;
}

// The parser's own problem text. The line is the 0-based line of the context
// mark, or of the problem mark when the context is on line 0; the scanner
// reports a position one line earlier than where it stopped, so scanner
// errors get one added.
std::string parserError(const yaml_parser_t& parser) {
  size_t line = 0;
  if (parser.context_mark.line != 0) {
    line = parser.context_mark.line;
  } else if (parser.problem_mark.line != 0) {
    line = parser.problem_mark.line;
  }
  if (line != 0 && parser.error == YAML_SCANNER_ERROR) ++line;
  const char* problem = parser.problem;
  if (problem == nullptr) {
    problem = parser.error == YAML_MEMORY_ERROR ? "out of memory"
                                                : "unknown problem parsing YAML content";
  }
  return syntaxError(line, problem);
}

// Problems found here rather than by the parser name the 1-based line of the
// mark, and no line when it is the first one, as the scanner's errors do.
std::string ownError(const yaml_mark_t& mark, std::string_view problem) {
  return syntaxError(mark.line == 0 ? 0 : mark.line + 1, problem);
}

std::string textOf(const yaml_char_t* s) {
  return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s));
}

}  // namespace

bool parseFirstDocument(std::string_view content, Document* doc, std::string* err) {
  *doc = Document();
  ParserHandle parser;
  if (!parser.ok()) {
    *err = syntaxError(0, "out of memory");
    return false;
  }
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(content.data()),
                               content.size());

  // For each open collection, its index in doc->nodes, or kNotKept.
  std::vector<size_t> open;
  std::unordered_map<std::string, size_t> anchors;
  EventHandle event;
  for (;;) {
    if (!event.next(parser.get())) {
      *err = parserError(*parser.get());
      return false;
    }
    const yaml_event_t& e = event.get();
    const size_t line = e.start_mark.line + 1;
    const size_t depth = open.size();
    const yaml_char_t* anchor = nullptr;
    const yaml_char_t* tag = nullptr;
    Node node;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
      case YAML_DOCUMENT_END_EVENT:
        return true;  // only the first document counts
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(textOf(e.data.alias.anchor));
        if (it == anchors.end()) {
          *err = ownError(e.start_mark, "found undefined alias");
          return false;
        }
        if (depth == 1 && open[0] == 0) doc->children.push_back({it->second, line});
        continue;
      }
      case YAML_SCALAR_EVENT:
        anchor = e.data.scalar.anchor;
        tag = e.data.scalar.tag;
        node.kind = NodeKind::kScalar;
        node.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        node.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (depth >= kMaxNestingDepth) {
          *err =
              ownError(e.start_mark, "exceeded max depth of " + std::to_string(kMaxNestingDepth));
          return false;
        }
        if (e.type == YAML_SEQUENCE_START_EVENT) {
          anchor = e.data.sequence_start.anchor;
          tag = e.data.sequence_start.tag;
          node.kind = NodeKind::kSequence;
        } else {
          anchor = e.data.mapping_start.anchor;
          tag = e.data.mapping_start.tag;
          node.kind = NodeKind::kMapping;
        }
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        open.pop_back();
        continue;
      default:  // stream and document start
        continue;
    }

    // A scalar or the start of a collection.
    size_t index = kNotKept;
    if (depth <= 1 || anchor != nullptr) {
      node.tag = textOf(tag);
      node.line = line;
      index = doc->nodes.size();
      doc->nodes.push_back(std::move(node));
      doc->empty = false;
      if (anchor != nullptr) anchors[textOf(anchor)] = index;  // a later anchor wins
      if (depth == 1 && open[0] == 0) doc->children.push_back({index, line});
    }
    if (e.type != YAML_SCALAR_EVENT) open.push_back(index);
  }
}

}  // namespace yaml
