// The JSON document: its text arena, member lookup and replacement.
#include "json/json.h"

#include <bit>
#include <cstring>

#include "support/large_vector.h"

namespace json {

void TextArena::Free::operator()(char* p) const { support::freeLarge(p, bytes); }

void TextArena::grow(size_t n) {
  // Chunks double from 4 KiB up to a large page; a larger request gets a
  // chunk of its own size, of which only the pages written are ever touched.
  size_t bytes = chunks_.empty() ? 4096 : chunks_.back().get_deleter().bytes * 2;
  if (bytes > support::kLargePageBytes) bytes = support::kLargePageBytes;
  if (bytes < n) bytes = n;
  char* p = static_cast<char*>(support::allocateLarge(bytes));
  chunks_.emplace_back(p, Free{bytes});
  next_ = p;
  end_ = p + bytes;
}

double Document::number(const Value& v) const { return std::bit_cast<double>(v.payload); }

Value* Document::findMember(const Value& object, std::string_view key) {
  if (!object.isObject()) return nullptr;
  size_t lo = 0;
  size_t hi = object.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    Member& m = members_[object.payload + mid];
    int c = this->key(m).compare(key);
    if (c == 0) return &m.value;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

void Document::setText(Value* value, std::string_view text) {
  char* at = arena_.room(text.size());
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  arena_.keep(text.size());
  *value = Value::make(Kind::kString, reinterpret_cast<uint64_t>(at), text.size(), Value::kInArena);
}

}  // namespace json
