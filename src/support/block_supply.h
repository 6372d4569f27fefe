// Blocks of memory for the growing stores of a large document, made ready
// by a helper thread while the reader works. Touching fresh memory for the
// first time is costly (the system must find, clear and map each page); the
// helper pays that on the other processor, ahead of need, so the reader
// finds its next block already mapped. Where no helper can be started,
// every block is made when taken.
#ifndef QBS_SUPPORT_BLOCK_SUPPLY_H_
#define QBS_SUPPORT_BLOCK_SUPPLY_H_

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/memory.h"
#include "support/helper_thread.h"

namespace support {

class BlockSupply {
 public:
  // One block: a large page, aligned to its size.
  static constexpr size_t kBlockBytes = platform::kLargePageBytes;

  // Starts the helper, which keeps up to `ahead` blocks ready; without one
  // (`helper` false, or no thread to be had) take() makes each block itself.
  explicit BlockSupply(size_t ahead, bool helper = true);
  // Stops the helper and frees the blocks nobody took.
  ~BlockSupply();
  BlockSupply(const BlockSupply&) = delete;
  BlockSupply& operator=(const BlockSupply&) = delete;

  // A block for the caller to keep: a ready one when the helper has one,
  // else a fresh one. Either way freed with freeBlock(). Throws
  // std::bad_alloc when no block can be had, and throws again what stopped
  // the helper (running out of memory) once its ready blocks are taken.
  // Safe to call from several threads at once.
  void* take();

  // A fresh block, hinted to be backed by one large page.
  static void* newBlock();
  static void freeBlock(void* block);

 private:
  void run();

  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<void*> ready_;
  bool stop_ = false;
  std::exception_ptr failure_;  // what stopped the helper, if anything
  HelperThread helper_;         // not running when no helper could be started
};

// One block owned on its own, e.g. a buffer used over and over: one large
// page costs one page fault where a buffer of small pages costs hundreds.
struct BlockFree {
  void operator()(char* block) const { BlockSupply::freeBlock(block); }
};
using Block = std::unique_ptr<char, BlockFree>;
inline Block makeBlock() { return Block(static_cast<char*>(BlockSupply::newBlock())); }

}  // namespace support

#endif  // QBS_SUPPORT_BLOCK_SUPPLY_H_
