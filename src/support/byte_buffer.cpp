#include "support/byte_buffer.h"

#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace support {

ByteBuffer::~ByteBuffer() { std::free(data_); }

void ByteBuffer::reserve(size_t n) {
  if (n <= cap_) return;
  void* p = std::realloc(data_, n);
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<char*>(p);
  cap_ = n;
  // Filling a large document page by page would cost tens of thousands of
  // page faults; large pages need far fewer.
  platform::preferLargePages(data_, cap_);
}

void ByteBuffer::grow(size_t extra) {
  size_t need = size_ + extra;
  if (need < size_) throw std::bad_alloc();
  // Half again as much: enough to keep appends amortised, little slack.
  size_t next = cap_ + cap_ / 2 + 64;
  reserve(next > need ? next : need);
}

}  // namespace support
