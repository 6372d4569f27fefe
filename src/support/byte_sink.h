// Where an encoder's output goes: one method that takes the next bytes.
// The JSON and XML writers write into a ByteSink; memory buffers and files
// being replaced (targets/replacement_sink.h) are ByteSinks.
#ifndef QBS_SUPPORT_BYTE_SINK_H_
#define QBS_SUPPORT_BYTE_SINK_H_

#include <string>
#include <string_view>

namespace support {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes `bytes`, which come after every byte taken before. Returns false
  // when they could not be taken; the sink keeps its own account of why,
  // and the writer stops.
  virtual bool write(std::string_view bytes) = 0;
};

// A sink that appends to a string, for small outputs and tests.
class StringSink : public ByteSink {
 public:
  // Appends to `*out`, which must outlive the sink.
  explicit StringSink(std::string* out) : out_(out) {}
  bool write(std::string_view bytes) override {
    out_->append(bytes);
    return true;
  }

 private:
  std::string* out_;
};

}  // namespace support

#endif  // QBS_SUPPORT_BYTE_SINK_H_
