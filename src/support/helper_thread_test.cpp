#include "support/helper_thread.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using support::HelperThread;

TEST(HelperThread, JoinThrowsWhatTheWorkThrew) {
  HelperThread helper;
  ASSERT_TRUE(helper.start(true, [] { throw std::bad_alloc(); }));
  EXPECT_TRUE(helper.running());
  EXPECT_THROW(helper.join(), std::bad_alloc);
  EXPECT_FALSE(helper.running());
  EXPECT_NO_THROW(helper.join());  // thrown once
}

// An owner that leaves by an exception of its own still joins its helper
// (a destroyed joinable std::thread would end the process), and the work
// has ended by then.
TEST(HelperThread, OwnerLeavingByAnExceptionJoins) {
  bool worked = false;
  try {
    HelperThread helper;
    ASSERT_TRUE(helper.start(true, [&worked] { worked = true; }));
    throw std::runtime_error("owner");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(worked);
  // Likewise when the work threw too: that failure is dropped.
  EXPECT_NO_THROW({
    HelperThread helper;
    ASSERT_TRUE(helper.start(true, [] { throw std::bad_alloc(); }));
  });
}

TEST(HelperThread, UnwantedHelperNeverRuns) {
  bool worked = false;
  {
    HelperThread helper;
    EXPECT_FALSE(helper.start(false, [&worked] { worked = true; }));
    EXPECT_FALSE(helper.running());
    EXPECT_NO_THROW(helper.join());
  }
  EXPECT_FALSE(worked);
}

}  // namespace
