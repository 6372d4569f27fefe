// A sink for tests that keeps every byte it takes in a string of its own.
#ifndef QBS_TESTS_BUFFER_SINK_H_
#define QBS_TESTS_BUFFER_SINK_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "support/byte_sink.h"

namespace testing_util {

class BufferSink final : public support::ByteSink {
 public:
  bool write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  std::string_view view() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

}  // namespace testing_util

#endif  // QBS_TESTS_BUFFER_SINK_H_
