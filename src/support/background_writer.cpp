/*
 * Passes pieces from a producer to a file through a fixed set of buffers that circulate between
 * free_ and queue_. write() fills a free buffer and queues it; run() writes it out and returns it.
 * One mutex and one condition variable serve both directions. The first error is kept, and
 * finish() reports it after joining the helper.
 */
#include "support/background_writer.h"

#include <cstring>
#include <utility>

#include "support/helper_thread.h"

namespace support {

BackgroundWriter::BackgroundWriter(platform::FileWriter* file, bool helper) : file_(file) {
  for (size_t i = 0; i < kBuffers; ++i) free_.push_back(Buffer{makeBlock(), 0});
  if (!startHelperThread(&helper_, helper, [this] { run(); })) free_.clear();
}

BackgroundWriter::~BackgroundWriter() {
  platform::FileError ignored;
  finish(&ignored);
}

bool BackgroundWriter::write(std::string_view piece) {
  if (!helper_.joinable()) {
    // No helper: the piece is written here and now.
    platform::FileError err;
    if (!failed_ && !file_->write(piece, &err)) {
      failed_ = true;
      error_ = std::move(err);
    }
    return !failed_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return false;
  Buffer buffer = std::move(free_.back());
  free_.pop_back();
  // The buffer is in neither list now, so the copy needs no lock and the helper can go on
  // meanwhile.
  lock.unlock();
  std::memcpy(buffer.bytes.get(), piece.data(), piece.size());
  buffer.size = piece.size();
  lock.lock();
  queue_.push_back(std::move(buffer));
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::finish(platform::FileError* err) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (helper_.joinable()) helper_.join();
  if (failed_) *err = error_;
  return !failed_;
}

void BackgroundWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and everything is written
    Buffer buffer = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    platform::FileError err;
    // While the helper runs, only this thread sets failed_, so it may read it unlocked. After a
    // failure, queued pieces are dropped but their buffers still return.
    bool ok = failed_ || file_->write(std::string_view(buffer.bytes.get(), buffer.size), &err);
    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      error_ = std::move(err);
    }
    free_.push_back(std::move(buffer));
    changed_.notify_all();
  }
}

}  // namespace support
