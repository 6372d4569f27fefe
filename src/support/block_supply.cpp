/*
 * Keeps a small stock of blocks that a helper thread has already touched. take() pops from ready_
 * and wakes the helper to refill it, or makes a block itself when the stock is empty. The mutex
 * guards ready_ and stop_.
 */
#include "support/block_supply.h"

#include "support/helper_thread.h"
#include "support/large_vector.h"

namespace support {

BlockSupply::BlockSupply(size_t ahead, bool helper) : ahead_(ahead) {
  startHelperThread(&helper_, helper, [this] { run(); });
}

BlockSupply::~BlockSupply() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (helper_.joinable()) helper_.join();
  // The helper may add one last block after stop_ is set, so the stock is freed only after the
  // join.
  for (void* block : ready_) freeBlock(block);
}

void* BlockSupply::newBlock() { return allocateLarge(kBlockBytes); }

void BlockSupply::freeBlock(void* block) { freeLarge(block, kBlockBytes); }

void* BlockSupply::take() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.empty()) {
      void* block = ready_.back();
      ready_.pop_back();
      wake_.notify_one();
      return block;
    }
  }
  return newBlock();
}

void BlockSupply::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // With ahead_ at 2, the helper sleeps while two blocks are ready.
    wake_.wait(lock, [this] { return stop_ || ready_.size() < ahead_; });
    if (stop_) return;
    lock.unlock();
    // One write per small page maps the whole block, whatever the page size
    // the system gives it.
    char* block = static_cast<char*>(newBlock());
    for (size_t i = 0; i < kBlockBytes; i += 4096) block[i] = 0;
    lock.lock();
    ready_.push_back(block);
  }
}

}  // namespace support
