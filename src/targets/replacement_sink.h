// The writer of a file's new content (platform/io.h) as the sink of an
// encoder: the bytes go straight into the replacement, on the calling thread.
#ifndef QBS_TARGETS_REPLACEMENT_SINK_H_
#define QBS_TARGETS_REPLACEMENT_SINK_H_

#include <string_view>

#include "platform/io.h"
#include "support/byte_sink.h"

namespace targets {

class ReplacementSink : public support::ByteSink {
 public:
  // Writes into `file`, which must outlive the sink.
  explicit ReplacementSink(platform::FileWriter* file) : file_(file) {}

  // Returns false once a write has failed; nothing is written after that.
  bool write(std::string_view bytes) override {
    if (!failed_ && !file_->write(bytes, &error_)) failed_ = true;
    return !failed_;
  }
  // Returns false with `*err` set (as the file writer gave it) when a write
  // failed.
  bool finish(platform::FileError* err) const {
    if (failed_) *err = error_;
    return !failed_;
  }

 private:
  platform::FileWriter* file_;
  bool failed_ = false;
  platform::FileError error_;
};

}  // namespace targets

#endif  // QBS_TARGETS_REPLACEMENT_SINK_H_
