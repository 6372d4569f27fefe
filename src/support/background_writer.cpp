#include "support/background_writer.h"

#include <cstring>
#include <utility>

namespace support {

BackgroundWriter::BackgroundWriter(platform::FileWriter* file, bool helper) : file_(file) {
  for (size_t i = 0; i < kBuffers; ++i) free_.push_back(Buffer{makeBlock(), 0});
  if (!helper_.start(helper, [this] { run(); })) free_.clear();
}

BackgroundWriter::~BackgroundWriter() {
  close();
  helper_.joinDroppingFailure();
}

bool BackgroundWriter::write(std::string_view piece) {
  if (!helper_.running()) {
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
  lock.unlock();
  std::memcpy(buffer.bytes.get(), piece.data(), piece.size());
  buffer.size = piece.size();
  lock.lock();
  queue_.push_back(std::move(buffer));
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::finish(platform::FileError* err) {
  close();
  helper_.join();
  if (failed_) *err = error_;
  return !failed_;
}

// Tells the helper to end once the queue is written.
void BackgroundWriter::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closing_ = true;
  changed_.notify_all();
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
    bool ok;
    try {
      ok = failed_ || file_->write(std::string_view(buffer.bytes.get(), buffer.size), &err);
    } catch (...) {
      // The producer must not wait for a buffer any more; the helper thread
      // hands what was thrown to finish().
      lock.lock();
      failed_ = true;
      changed_.notify_all();
      throw;
    }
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
