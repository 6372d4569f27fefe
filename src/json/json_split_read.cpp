// Reading a large JSON input in two halves at once. The reader of
// json_reader.cpp reads from the start; a tail reader, on a helper thread,
// reads from right after a comma that ends a line past the middle (a line
// end is never inside a valid string, so the comma is one between two
// members or elements) to the end of the input. It cannot know the
// containers open at that comma, so it keeps what it reads at their level
// as items, and notes each bracket that closes one of them. When the first
// reader reaches the same comma, it checks the items and brackets against
// its own open containers and, if everything fits, takes them over as if it
// had read them itself. Anything that does not fit (a syntax error past the
// comma among others) makes the first reader go on alone from the comma,
// which gives exactly the errors of a reading from the start.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "json/json.h"
#include "json/json_reader_internal.h"
#include "json/json_scan.h"
#include "support/helper_thread.h"

namespace json {
namespace {

// How many blocks the helper of a large input keeps ready.
constexpr size_t kBlocksAhead = 4;

size_t roundUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

// The comma where an input is split: the first one that ends a line
// (blanks may stand between them) from `from` on, or nullptr.
const char* findSplit(const char* from, const char* begin, const char* end) {
  constexpr int kLinesTried = 4096;
  const char* p = from;
  for (int i = 0; i < kLinesTried && p < end; ++i) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lineEnd == nullptr) return nullptr;
    const char* q = lineEnd;
    while (q > begin && scan::isBlank(q[-1])) --q;
    if (q > begin && q[-1] == ',') return q - 1;
    p = lineEnd + 1;
  }
  return nullptr;
}

}  // namespace

struct JsonReader::Tail {
  // However the first reader ends (an exception included), the tail's is
  // told to stop; then `thread` joins it.
  ~Tail() { cancel->store(true); }

  JsonReader* reader;
  std::atomic<bool>* cancel;
  support::HelperThread thread;  // join() throws what the tail reader threw
  bool ok;
  size_t memberBase;   // the first index of the tail's member store
  size_t elementBase;  // and of its element store
};

bool JsonReader::readLarge(Document* doc, std::string* err, const LargeFileOptions& options) {
  size_t size = doc->input_.size();
  bool split = size >= options.splitReadFrom;
  Document part;
  JsonReader reader(doc, options);
  JsonReader tail(&part, reader.begin_, reader.end_, options);
  // Its stores grow by many blocks: a helper readies them.
  std::optional<support::BlockSupply> supply;
  if (size >= options.blockSupplyFrom) {
    supply.emplace(kBlocksAhead, options.helperThreads);
    for (Document* d : {doc, &part}) {
      d->members_.useSupply(&*supply);
      d->elements_.useSupply(&*supply);
      d->arena_.useSupply(&*supply);
    }
  }
  std::atomic<bool> cancel{false};
  Tail job{&tail, &cancel, {}, false, 0, 0};
  const char* first = scan::skipBlanks(reader.begin_, reader.end_);
  size_t splitAt =
      options.splitReadAt == LargeFileOptions::kMiddle ? size / 2 : options.splitReadAt;
  const char* comma =
      split ? findSplit(reader.begin_ + std::min(splitAt, size), reader.begin_, reader.end_)
            : nullptr;
  if (comma != nullptr && first < comma && *first == '{') {
    // The tail's containers get indices past any this reader can give
    // before the comma (each member takes two bytes of its own at least,
    // each element one), so that its stores can be taken over as they are.
    size_t before = static_cast<size_t>(comma - reader.begin_);
    job.memberBase = roundUp(before / 2 + 1, support::ChunkedArray<Member>::kChunk);
    job.elementBase = roundUp(before + 1, support::ChunkedArray<Value>::kChunk);
    part.members_.startAt(job.memberBase);
    part.elements_.startAt(job.elementBase);
    tail.cancel_ = &cancel;
    // Without a helper thread this reader reads on alone past the comma.
    if (job.thread.start(options.helperThreads,
                         [&job, comma] { job.ok = job.reader->readTail(comma); })) {
      reader.tail_ = &job;
      reader.splitComma_ = comma;
    }
  }
  bool ok = reader.read(err);
  cancel = true;
  job.thread.join();  // the tail reader's failure, if not met at the comma
  // The supply goes with this call; blocks are taken from it no more.
  doc->members_.useSupply(nullptr);
  doc->elements_.useSupply(nullptr);
  doc->arena_.useSupply(nullptr);
  if (!ok) *doc = Document();
  return ok;
}

// Reads from the split comma to the end of the input.
bool JsonReader::readTail(const char* comma) {
  std::string err;  // unused: a tail that fails is only dropped
  return parse<Mode::kTail>(comma, &err);
}

// At the levels of the containers open at the split comma, past the blanks
// after a value (or at the comma itself): notes the brackets that close
// those containers and the keys and strings read at their levels, up to the
// next value to read (which `*at` is left on) or the end of the input.
JsonReader::TailStep JsonReader::tailStep(const char** at, std::string* err) {
  const char* p = *at;
  for (;;) {
    if (p == end_) return afterCloser_ ? TailStep::kComplete : TailStep::kBroken;
    if (*p == '}' || *p == ']') {
      tailLevels_.push_back(TailLevel{tailItems_.size(), *p});
      afterCloser_ = true;
      p = skipBlanks(p + 1);
      continue;
    }
    if (*p != ',') return TailStep::kBroken;
    // After a comma: a member (a key and a colon) or an element.
    afterCloser_ = false;
    p = skipBlanks(p + 1);
    if (p == end_) return TailStep::kBroken;
    if (*p != '"') break;
    unsigned special = 0;
    const char* next = scanString(p, &special, err);
    if (next == nullptr) return TailStep::kBroken;
    Value text = makeText(p + 1, next - 1, special);
    const char* colon = skipBlanks(next);
    if (colon < end_ && *colon == ':') {
      tailItems_.push_back(TailItem{Member{text, Value::make(Kind::kNull, 0, 0)}, true});
      awaitingValue_ = true;
      p = skipBlanks(colon + 1);
      break;
    }
    addTailValue(text);
    p = colon;
  }
  *at = p;
  return TailStep::kValue;
}

// At the split comma: takes over what the tail's reader read if it fits the
// containers open here, closing them; returns false, having changed
// nothing, if it does not.
bool JsonReader::mergeTail() {
  splitComma_ = nullptr;
  tail_->thread.join();  // throws what the tail reader threw
  const JsonReader& t = *tail_->reader;
  size_t depth = frames_.size();
  if (!tail_->ok || t.tailLevels_.size() != depth ||
      static_cast<int64_t>(depth) + t.tailMaxExcess_ > static_cast<int64_t>(kMaxDepth)) {
    return false;
  }
  size_t from = 0;
  for (size_t k = 0; k < depth; ++k) {
    bool object = frames_[depth - 1 - k].isObject;
    const TailLevel& level = t.tailLevels_[k];
    if (level.closer != (object ? '}' : ']')) return false;
    for (size_t i = from; i < level.end; ++i) {
      if (t.tailItems_[i].hasKey != object) return false;
    }
    from = level.end;
  }

  // The tail's stores start past any index used here: they are taken over
  // whole, their containers' indices unchanged.
  Document& part = *t.doc_;
  doc_->members_.adopt(std::move(part.members_), tail_->memberBase);
  doc_->elements_.adopt(std::move(part.elements_), tail_->elementBase);
  doc_->arena_.adopt(std::move(part.arena_));

  from = 0;
  for (size_t k = 0; k < depth; ++k) {
    const TailLevel& level = t.tailLevels_[k];
    bool object = frames_.back().isObject;
    for (size_t i = from; i < level.end; ++i) {
      const Member& m = t.tailItems_[i].member;
      if (object) {
        pendingMembers_.push_back(m);
      } else {
        pendingElements_.push_back(m.value);
      }
    }
    from = level.end;
    if (object) {
      closeObject();
    } else {
      closeArray();
    }
  }
  if (decodeError_.empty()) decodeError_ = t.decodeError_;
  return true;
}

}  // namespace json
