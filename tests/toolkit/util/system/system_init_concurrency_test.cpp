#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "toolkit/util/system/futex_support.h"
#include "toolkit/util/system/system.h"
#include "toolkit/util/system/time.h"

namespace {

namespace sys = bex::system;

// The facts that other threads read on every futex call and every clock reading.
struct hot_facts {
  std::uint32_t privateBits;
  bool privateSupported;
  bool bitsetSupported;
  clockid_t monotonicClock;
  double minElapsedTime;
  std::uint64_t pageMask;

  static hot_facts read() {
    return {sys::futex::g_private_bits,    sys::futex::isPrivateSupported(),     sys::futex::isBitsetSupported(),
            sys::time::g_monotonicClockId, sys::time::g_monotonicMinElapsedTime, sys::pageMask()};
  }
  bool operator==(const hot_facts&) const = default;
};

// The server calls init again after its threads may have started: reading the same host again must
// leave every fact as it was, never passing through its default on the way.
TEST(SystemInitConcurrency, AgainOnTheSameHostLeavesTheFactsReadersSee) {
  sys::init();
  const hot_facts expected = hot_facts::read();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> reads{0};
  std::uint64_t changed = 0;
  std::thread reader([&] {
    while (!done.load(std::memory_order_acquire)) {
      changed += hot_facts::read() == expected ? 0 : 1;
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < 200; ++i) {
    sys::init();
  }
  while (reads.load(std::memory_order_relaxed) == 0) {
    std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(hot_facts::read(), expected);
}

}  // namespace
