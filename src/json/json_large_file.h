// The sizes from which the JSON reader, writer and file steps take their
// paths for large documents: reading in two halves at once, a helper that
// readies store blocks, sorting many members by packed key words, encoding
// in two halves at once, output buffers on large pages, and writing to the
// file on a helper thread. Every path gives the same bytes (or the same
// error) as the plain one; they differ only in speed and memory. Tests and
// the fuzz target lower the sizes so that small inputs take every path.
#ifndef QBS_JSON_JSON_LARGE_FILE_H_
#define QBS_JSON_JSON_LARGE_FILE_H_

#include <cstddef>
#include <limits>

namespace json {

struct LargeFileOptions {
  // A size no input reaches: the path is never taken.
  static constexpr size_t kNever = std::numeric_limits<size_t>::max();
  // For splitReadAt: split past the middle of the input.
  static constexpr size_t kMiddle = std::numeric_limits<size_t>::max();

  // Reading. An input of splitReadFrom bytes or more is read in two halves
  // at once, the second from the first comma that ends a line at or after
  // byte splitReadAt.
  size_t splitReadFrom = size_t{8} << 20;
  size_t splitReadAt = kMiddle;
  // An input of blockSupplyFrom bytes or more gets a helper thread that
  // readies the blocks its stores grow by.
  size_t blockSupplyFrom = size_t{8} << 20;
  // An object of sortPackedFrom members or more (out of order) is sorted by
  // key words packed side by side; a smaller one by insertion.
  size_t sortPackedFrom = 33;

  // Writing. A top-level member that is a container of splitWriteFrom
  // children or more (the largest such one) is encoded in two halves at once.
  size_t splitWriteFrom = 4096;
  // A document read from largeBuffersFrom input bytes or more is encoded
  // through a buffer on a large page.
  size_t largeBuffersFrom = size_t{1} << 20;
  // storeJsonFile(): a document read from backgroundWriteFrom input bytes or
  // more is written to the file by a helper thread.
  size_t backgroundWriteFrom = size_t{8} << 20;

  // Whether the paths above may start helper threads. Without them every
  // path runs on the calling thread, as where the system refuses a thread;
  // tests turn them off to take those paths.
  bool helperThreads = true;

  // The plain path alone: one thread, no split, no helper, insertion sort
  // for every object (which is slow for objects of many thousand members).
  static LargeFileOptions simple() {
    LargeFileOptions o;
    o.splitReadFrom = o.blockSupplyFrom = o.sortPackedFrom = kNever;
    o.splitWriteFrom = o.largeBuffersFrom = o.backgroundWriteFrom = kNever;
    o.helperThreads = false;
    return o;
  }
  // Every large-file path from the smallest input that can take it.
  static LargeFileOptions always() {
    LargeFileOptions o;
    o.splitReadFrom = o.blockSupplyFrom = o.sortPackedFrom = 0;
    o.splitWriteFrom = o.largeBuffersFrom = o.backgroundWriteFrom = 0;
    return o;
  }
};

}  // namespace json

#endif  // QBS_JSON_JSON_LARGE_FILE_H_
