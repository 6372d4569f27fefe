// A growable byte buffer for documents that are built whole in memory before
// they replace a file. As a ByteSink it appends what it is given, and never
// refuses it.
//
// Unlike std::string it grows in place where the allocator can (realloc, and
// for large blocks the system remaps pages instead of copying), so a large
// document never sits in memory twice while the buffer grows. Memory that is
// reserved but not yet written costs no resident pages, so reserving a
// generous estimate up front is cheap.
#ifndef QBS_SUPPORT_BYTE_BUFFER_H_
#define QBS_SUPPORT_BYTE_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <string_view>

#include "support/byte_sink.h"

namespace support {

// Copies `n` bytes from `p` to `d` (which do not overlap). Names and short
// texts are most of what the writers copy: those take two overlapping
// fixed-size moves instead of a library call.
inline void copyBytes(char* d, const char* p, size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(d, p, 8);
    std::memcpy(d + n - 8, p + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, p, 4);
    std::memcpy(d + n - 4, p + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) d[i] = p[i];
  } else {
    std::memcpy(d, p, n);
  }
}

class ByteBuffer : public ByteSink {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() override;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Makes room for at least `n` bytes in all. Throws std::bad_alloc when the
  // memory cannot be had, like the standard containers.
  void reserve(size_t n);

  void append(const char* p, size_t n) {
    if (cap_ - size_ < n) grow(n);
    char* d = data_ + size_;
    size_ += n;
    copyBytes(d, p, n);
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  bool write(std::string_view bytes) override {
    append(bytes);
    return true;
  }
  void push_back(char c) {
    if (cap_ == size_) grow(1);
    data_[size_++] = c;
  }

  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void grow(size_t extra);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace support

#endif  // QBS_SUPPORT_BYTE_BUFFER_H_
