// The JSON reader's class, shared by its two files: json_reader.cpp reads an
// input from the start (the grammar, strings, numbers, building the
// document); json_split_read.cpp reads a large input in two halves at once,
// the second by a tail reader from a comma past the middle, and takes over
// what that reader read. Only those two files include this header.
#ifndef QBS_JSON_JSON_READER_INTERNAL_H_
#define QBS_JSON_JSON_READER_INTERNAL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json/json_member_sort.h"
#include "json/json_scan.h"
#include "support/large_vector.h"

namespace json {

class JsonReader {
 public:
  // Gives `input` to a fresh `*doc` and reads it, taking the large-file
  // paths that `options` calls for.
  static bool run(InputBytes input, Document* doc, std::string* err,
                  const LargeFileOptions& options);

 private:
  static constexpr size_t kMaxDepth = 10000;

  JsonReader(Document* doc, const LargeFileOptions& options)
      : JsonReader(doc, doc->input_.data(), doc->input_.data() + doc->input_.size(), options) {}
  // A reader of the bytes [begin, end), building into `doc`.
  JsonReader(Document* doc, const char* begin, const char* end, const LargeFileOptions& options)
      : doc_(doc), begin_(begin), end_(end), sorter_(options.sortPackedFrom) {}

  bool read(std::string* err);

  struct Frame {
    bool isObject;
    size_t start;  // first scratch slot of this container's children
  };

  // kCheck only checks the grammar; kBuild builds the document; kTail reads
  // the tail of a split input (see json_split_read.cpp).
  enum class Mode { kCheck, kBuild, kTail };
  template <Mode kMode>
  bool parse(const char* p, std::string* err);

  const char* skipBlanks(const char* p) const { return scan::skipBlanks(p, end_); }

  // Sets `*err` for the byte at `p` (a blank at the end of the input).
  bool syntaxError(const char* p, std::string_view context, std::string* err) const;
  static bool endOfInput(std::string* err);

  // Scans the string whose opening quote is at `p`. Returns the byte after
  // the closing quote, or nullptr with `*err` set. `*special` gets whether
  // the string holds an escape (bit 0) or a byte of 0x80 and above (bit 1).
  const char* scanString(const char* p, unsigned* special, std::string* err) const;
  // Scans the number that starts at `p`; returns the byte after it, or
  // nullptr with `*err` set.
  const char* scanNumber(const char* p, std::string* err) const;
  // Checks the literal `word` at `p`; returns the byte after it or nullptr.
  const char* scanLiteral(const char* p, std::string_view word, std::string* err) const;

  Value makeText(const char* body, const char* bodyEnd, unsigned special);
  char* decodeInto(const uint8_t* p, const uint8_t* e, char* out);
  Value makeNumber(const char* p, const char* e);

  void addValue(const Value& v) {
    if (frames_.empty()) {
      if (cancel_ != nullptr) {
        addTailValue(v);
      } else {
        doc_->root_ = v;
      }
    } else if (frames_.back().isObject) {
      pendingMembers_.back().value = v;
    } else {
      pendingElements_.push_back(v);
    }
  }
  void closeArray();
  void closeObject();
  // Closes the innermost open container: builds its value, or (only
  // checking the grammar) just leaves it.
  template <bool kBuild>
  void closeContainer() {
    if (!kBuild) {
      frames_.pop_back();
    } else if (frames_.back().isObject) {
      closeObject();
    } else {
      closeArray();
    }
  }

  // Reading a large input in two halves (json_split_read.cpp). The tail
  // reader keeps what it reads at the levels of the containers open at the
  // split comma as items, and notes each bracket that closes one of them.
  struct TailItem {
    Member member;  // an element has no key
    bool hasKey;
  };
  struct TailLevel {
    size_t end;   // its items end here in tailItems_ (they begin at the last level's end)
    char closer;  // the bracket that closed it
  };
  struct Tail;  // the tail reader's job, as the first half's reader sees it
  // After reading the tail: the next value to read, or the tail's end.
  enum class TailStep { kValue, kComplete, kBroken };

  // run() for an input that takes a large-file path: read in two halves at
  // once, with a helper readying the blocks the stores grow by.
  static bool readLarge(Document* doc, std::string* err, const LargeFileOptions& options);
  // The tail reader's work, from the split comma to the end of the input.
  bool readTail(const char* comma);
  // The tail reader at the levels open at the split comma (see parse()).
  TailStep tailStep(const char** p, std::string* err);
  // The first reader at the split comma: takes over the tail if it fits.
  bool mergeTail();

  // The tail reader's hooks in parse() and addValue(), small enough to stay
  // inline in the loop.
  bool tailCancelled() const { return cancel_->load(std::memory_order_relaxed); }
  void noteTailDepth() {
    int64_t excess =
        static_cast<int64_t>(frames_.size()) - static_cast<int64_t>(tailLevels_.size());
    if (excess > tailMaxExcess_) tailMaxExcess_ = excess;
  }
  void addTailValue(const Value& v) {
    if (awaitingValue_) {
      tailItems_.back().member.value = v;
      awaitingValue_ = false;
    } else {
      tailItems_.push_back(TailItem{Member{Value::make(Kind::kNull, 0, 0), v}, false});
    }
  }

  Document* doc_;
  const char* begin_;
  const char* end_;
  // Reading the first half: the comma where the tail begins, and its reader.
  const char* splitComma_ = nullptr;
  Tail* tail_ = nullptr;
  // Reading the tail: what was read at the levels of the containers open at
  // the comma, and how deep it went below them.
  std::atomic<bool>* cancel_ = nullptr;
  support::LargeVector<TailItem> tailItems_;
  std::vector<TailLevel> tailLevels_;
  bool awaitingValue_ = false;  // the last item is a key whose value is being read
  bool afterCloser_ = false;    // the last thing read at the levels was a bracket
  int64_t tailMaxExcess_ = 0;   // max of open containers less levels closed
  std::vector<Frame> frames_;
  support::LargeVector<Member> pendingMembers_;
  support::LargeVector<Value> pendingElements_;
  std::string decodeError_;  // the first decoding error, if any
  MemberSorter sorter_;
};

}  // namespace json

#endif  // QBS_JSON_JSON_READER_INTERNAL_H_
