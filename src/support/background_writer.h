// Writes a long output into a file replacement on a helper thread, so that
// producing the next piece goes on while the system copies the previous one
// and writes it back to disk. Where no helper can be started, each piece is
// written when it is handed over.
#ifndef QBS_SUPPORT_BACKGROUND_WRITER_H_
#define QBS_SUPPORT_BACKGROUND_WRITER_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io.h"
#include "support/block_supply.h"
#include "support/byte_sink.h"
#include "support/helper_thread.h"

namespace support {

class BackgroundWriter : public ByteSink {
 public:
  // Writes into `file`, which must outlive the writer and be open. Without
  // a helper (`helper` false, or no thread to be had) each piece is written
  // when it is put.
  explicit BackgroundWriter(platform::FileWriter* file, bool helper = true);
  // Waits for the queued pieces, as finish() does, but throws nothing.
  ~BackgroundWriter() override;
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Queues a copy of `piece` (at most BlockSupply::kBlockBytes), waiting
  // while every buffer is in use. Returns false once a write has failed.
  bool write(std::string_view piece) override;
  // Waits until every queued piece is written. Returns false with `*err`
  // set (as the file writer gave it) when a write failed. What a write
  // threw on the helper (running out of memory) is thrown here; write()
  // has returned false from then on.
  bool finish(platform::FileError* err);

 private:
  void run();
  void close();

  static constexpr size_t kBuffers = 3;
  struct Buffer {
    Block bytes;
    size_t size = 0;
  };

  platform::FileWriter* file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Buffer> free_;  // buffers to fill
  std::deque<Buffer> queue_;  // filled buffers, in order
  bool closing_ = false;
  bool failed_ = false;
  platform::FileError error_;
  HelperThread helper_;  // not running when no helper could be started, or once joined
};

}  // namespace support

#endif  // QBS_SUPPORT_BACKGROUND_WRITER_H_
