#include "toolkit/util/cached_thread_id.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(CachedThreadId, IsTheKernelIdOfEachThread) {
  EXPECT_EQ(bex::cachedThreadId(), ::gettid());
  EXPECT_EQ(bex::cachedThreadId(), ::gettid());
  pid_t other = 0;
  pid_t otherCached = 0;
  std::thread thread([&] {
    other = ::gettid();
    otherCached = bex::cachedThreadId();
  });
  thread.join();
  EXPECT_EQ(otherCached, other);
  EXPECT_NE(other, ::gettid());
}

TEST(CachedThreadId, ForkedChildAsksAgain) {
  ASSERT_EQ(bex::cachedThreadId(), ::gettid());  // cached in the parent
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::_exit(bex::cachedThreadId() == ::gettid() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
