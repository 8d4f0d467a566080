#include "toolkit/util/system/thread_defaults.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>

namespace {

namespace thread = bex::system::thread;

std::uint64_t stackSizeOfNewThread() {
  std::uint64_t size = 0;
  pthread_t handle;
  const auto entry = [](void* result) -> void* {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
      ::pthread_attr_getstacksize(&attributes, &bytes);
      ::pthread_attr_destroy(&attributes);
    }
    *static_cast<std::uint64_t*>(result) = bytes;
    return nullptr;
  };
  if (::pthread_create(&handle, nullptr, entry, &size) != 0) {
    return 0;
  }
  ::pthread_join(handle, nullptr);
  return size;
}

TEST(ThreadDefaults, StackSizeBecomesTheProcessDefault) {
  constexpr std::uint64_t kStack = 3 * 1024 * 1024;
  thread::defaultStackSize(kStack);
  EXPECT_EQ(thread::defaultStackSize(), kStack);
  EXPECT_EQ(stackSizeOfNewThread(), kStack);

  thread::defaultStackSize(0);
  EXPECT_EQ(thread::defaultStackSize(), 0u);
  EXPECT_NE(stackSizeOfNewThread(), kStack);
}

TEST(ThreadDefaults, TerminateFunctionIsReplacedAndRun) {
  thread::thread_terminate();  // nothing stored: nothing happens
  int first = 0;
  int second = 0;
  thread::setThreadTerminateFunction([&first] { ++first; });
  thread::thread_terminate();
  thread::setThreadTerminateFunction([&second] { ++second; });
  thread::thread_terminate();
  thread::thread_terminate();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  thread::setThreadTerminateFunction(nullptr);
  thread::thread_terminate();
  EXPECT_EQ(second, 2);
}

}  // namespace
