#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/toolkit/util/inet/socket_test_support.h"
#include "toolkit/util/inet/socket_listener.h"

namespace {

using bex::inet::inet_address;
using bex::inet::socket_listener;
using bex::inet::test::openDescriptorCount;

// Runs `work` on `threads` threads released together.
template <typename Work>
void race(int threads, Work work) {
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      work();
    });
  }
  go.store(true, std::memory_order_release);
  for (auto& worker : workers) worker.join();
}

// Of many threads that open, then listen on, one listener, only one does the work: one descriptor results.
TEST(socket_listener_concurrency, one_thread_opens_and_one_listens) {
  constexpr int threads = 8;
  for (int round = 0; round < 20; ++round) {
    socket_listener<inet_address> listener;
    listener.setAddress(inet_address(zarn::zarn_string("127.0.0.1:0")));
    const std::size_t before = openDescriptorCount();

    std::atomic<int> opened{0};
    race(threads, [&] {
      if (listener._openListeningSocket() == listener.open) opened.fetch_add(1);
    });
    EXPECT_EQ(opened.load(), threads);
    EXPECT_EQ(openDescriptorCount(), before + 1);

    std::atomic<int> listening{0};
    race(threads, [&] {
      if (listener.listen()) listening.fetch_add(1);
    });
    EXPECT_EQ(listening.load(), threads);
    EXPECT_EQ(listener.state(), listener.listening);
  }
}

}  // namespace
