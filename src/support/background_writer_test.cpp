#include "support/background_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <new>
#include <string>

#include "tool_runner.h"

namespace {

using testing_util::TempDir;

// Each test runs with the helper thread and without one (the pieces are
// then written as they are handed over).
TEST(BackgroundWriter, WritesPiecesInOrder) {
  for (bool helper : {true, false}) {
    SCOPED_TRACE(helper ? "helper" : "no helper");
    TempDir dir;
    platform::FileError err;
    std::unique_ptr<platform::FileWriter> file = platform::systemFiles().replace(dir.file("out"), &err);
    ASSERT_NE(file, nullptr) << err.text;
    std::string expected;
    {
      support::BackgroundWriter writer(file.get(), helper);
      for (int i = 0; i < 200; ++i) {
        std::string piece(1000 + i * 37, static_cast<char>('a' + i % 26));
        expected += piece;
        ASSERT_TRUE(writer.write(piece));
      }
      ASSERT_TRUE(writer.finish(&err)) << err.text;
    }
    ASSERT_TRUE(file->commit(&err)) << err.text;
    EXPECT_TRUE(dir.read("out") == expected);
  }
}

// A write fails past 100000 bytes: the producer is stopped, the error
// reported and the file kept.
void checkFailedWrite(bool helper) {
  TempDir dir;
  dir.write("out", "keep me");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit low = {100000, old.rlim_max};
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  platform::FileError err;
  bool stopped = false;
  {
    std::unique_ptr<platform::FileWriter> file = platform::systemFiles().replace(dir.file("out"), &err);
    ASSERT_NE(file, nullptr) << err.text;
    support::BackgroundWriter writer(file.get(), helper);
    std::string piece(65536, 'x');
    // Once the helper has failed, write() refuses; until then it may accept a
    // few more pieces into its buffers.
    for (int i = 0; i < 1000 && !stopped; ++i) stopped = !writer.write(piece);
    EXPECT_FALSE(writer.finish(&err));
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(err.text, "write " + dir.file("out") + ": File too large");
  EXPECT_EQ(dir.read("out"), "keep me");
}

TEST(BackgroundWriter, FailedWriteStopsTheProducerAndIsReported) {
  for (bool helper : {true, false}) {
    SCOPED_TRACE(helper ? "helper" : "no helper");
    checkFailedWrite(helper);
  }
}

// A write that throws (running out of memory) from the third piece on: the
// producer is stopped rather than left waiting for a buffer, and the
// exception reaches the producer's thread (from finish(), or from write()
// itself without a helper).
TEST(BackgroundWriter, ThrowingWriteReachesTheProducer) {
  struct ThrowingFile : platform::FileWriter {
    int writes = 0;  // used by one thread at a time
    bool write(std::string_view, platform::FileError*) override {
      if (++writes > 2) throw std::bad_alloc();
      return true;
    }
    bool commit(platform::FileError*) override { return true; }
  };
  for (bool helper : {true, false}) {
    SCOPED_TRACE(helper ? "helper" : "no helper");
    ThrowingFile file;
    support::BackgroundWriter writer(&file, helper);
    std::string piece(65536, 'x');
    platform::FileError err;
    bool stopped = false;
    EXPECT_THROW(
        {
          for (int i = 0; i < 1000 && !stopped; ++i) stopped = !writer.write(piece);
          writer.finish(&err);
        },
        std::bad_alloc);
    EXPECT_EQ(stopped, helper);
  }
}

}  // namespace
