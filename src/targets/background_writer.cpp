/*
 * Copies pieces into recycled buffers that a helper thread writes to the file in order. One mutex
 * guards both buffer lists and the flags, and put() blocks while no buffer is free. finish() lets
 * the queue drain, then joins the helper.
 */
#include "targets/background_writer.h"

#include <utility>

BackgroundWriter::BackgroundWriter(platform::FileReplacement* file)
    : file_(file), free_(kBuffers), helper_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  std::string ignored;
  finish(&ignored);
}

bool BackgroundWriter::put(std::string_view piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return false;
  std::string buffer = std::move(free_.back());
  free_.pop_back();
  // Copying needs no lock: the buffer is in neither list now.
  lock.unlock();
  buffer.assign(piece);
  lock.lock();
  queue_.push_back(std::move(buffer));
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::finish(std::string* err) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (helper_.joinable()) helper_.join();
  // Read without the lock, as the joined helper was their only writer.
  if (failed_) *err = error_;
  return !failed_;
}

void BackgroundWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // closing, and everything is written
    std::string buffer = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::string err;
    // After a failure, later buffers skip the write but are still recycled.
    bool ok = failed_ || file_->write(buffer, &err);
    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      error_ = std::move(err);
    }
    free_.push_back(std::move(buffer));
    changed_.notify_all();
  }
}
