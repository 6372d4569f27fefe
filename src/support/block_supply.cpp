#include "support/block_supply.h"

#include "support/large_vector.h"

namespace support {

BlockSupply::BlockSupply(size_t ahead, bool helper) : ahead_(ahead) {
  // The helper never grows the list: what it can throw is its blocks' own.
  ready_.reserve(ahead_);
  helper_.start(helper, [this] { run(); });
}

BlockSupply::~BlockSupply() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  helper_.joinDroppingFailure();  // nobody takes a block after this
  for (void* block : ready_) freeBlock(block);
}

void* BlockSupply::newBlock() { return allocateLarge(kBlockBytes); }

void BlockSupply::freeBlock(void* block) { freeLarge(block, kBlockBytes); }

void* BlockSupply::take() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.empty()) {
      void* block = ready_.back();
      ready_.pop_back();
      wake_.notify_one();
      return block;
    }
    failure = failure_;
  }
  // The helper ran out of memory and has ended. Thrown here rather than by a
  // join, as both readers of a large input take blocks.
  if (failure) std::rethrow_exception(failure);
  return newBlock();
}

void BlockSupply::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || ready_.size() < ahead_; });
    if (stop_) return;
    lock.unlock();
    char* block;
    try {
      block = static_cast<char*>(newBlock());
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      return;
    }
    // One write per small page maps the whole block, whatever the page size
    // the system gives it.
    for (size_t i = 0; i < kBlockBytes; i += 4096) block[i] = 0;
    lock.lock();
    ready_.push_back(block);
  }
}

}  // namespace support
