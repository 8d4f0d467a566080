#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/lockfree/thread_end_marker.h"
#include "toolkit/lockfree/thread_tracker.h"

namespace {

namespace tracker = bex::lockfree::_lf_thread_tracker_detail;
using namespace std::chrono_literals;

void waitUntil(const std::function<bool()>& condition) {
  while (!condition()) {
    std::this_thread::sleep_for(100us);
  }
}

std::uintptr_t address(const void* instance) { return reinterpret_cast<std::uintptr_t>(instance); }

struct blocking_structure {};
using blocking_tracker = tracker::lf_thread_tracker_impl<blocking_structure>;

// A thread that enters an instance and stays inside until told to move on; it can be told to leave and
// enter again at once, any number of times.
class inside_thread {
 public:
  explicit inside_thread(const void* instance)
      : _thread([this, instance] {
          std::uint64_t exitValue = blocking_tracker::enter(instance);
          _cycles = 1;
          for (int done = 1;; ++done) {
            waitUntil([&] { return _requested.load() > done || _stop.load(); });
            blocking_tracker::leave(exitValue);
            if (_stop.load()) return;
            exitValue = blocking_tracker::enter(instance);  // straight back in
            _cycles = done + 1;
          }
        }) {
    waitUntil([this] { return _cycles.load() == 1; });
  }
  ~inside_thread() {
    _stop = true;
    _thread.join();
  }
  void leaveAndEnterAgain() {
    const int next = _requested.fetch_add(1) + 1;
    waitUntil([&] { return _cycles.load() == next; });
  }

 private:
  std::atomic<int> _cycles{0};
  std::atomic<int> _requested{1};
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

TEST(ThreadTrackerConcurrency, WaitLastsWhileAThreadIsInsideTheInstanceAndEndsWhenItMovesOn) {
  int x = 0;
  int y = 0;
  inside_thread inside(&x);

  blocking_tracker::wait(address(&y));  // another instance of the type does not delay

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    blocking_tracker::wait(address(&x));
    returned = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned.load());

  // Leaving ends the wait for this thread even though it is inside again at once. A waiter that a loaded
  // host started only after a cycle waits for the next one, so cycles go on until it returns; the thread
  // is inside throughout.
  for (int cycle = 0; cycle < 100 && !returned.load(); ++cycle) {
    inside.leaveAndEnterAgain();
    for (int i = 0; i < 100 && !returned.load(); ++i) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(returned.load());
  waiter.join();
}

struct retiring_structure {};
using retiring_tracker = tracker::lf_thread_tracker_impl<retiring_structure>;

void enterOnceAndEnd(const void* instance) {
  std::thread([instance] { retiring_tracker::leave(retiring_tracker::enter(instance)); }).join();
}

// Threads that register and end, whether before any wait or between waits, leave no record behind
// once the next wait has processed their ends; records of live threads stay.
TEST(ThreadTrackerConcurrency, RecordsOfEndedThreadsAreFreedByTheNextWait) {
  int structure = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> live{0};
  std::vector<std::thread> liveThreads;
  for (int t = 0; t < 2; ++t) {
    liveThreads.emplace_back([&] {
      retiring_tracker::leave(retiring_tracker::enter(&structure));
      live.fetch_add(1);
      waitUntil([&] { return stop.load(); });
    });
  }
  waitUntil([&] { return live.load() == 2; });

  for (int cycle = 0; cycle < 20; ++cycle) {
    for (int t = 0; t < 5; ++t) {
      enterOnceAndEnd(&structure);
    }
    retiring_tracker::wait(address(&structure));
    EXPECT_EQ(retiring_tracker::_waitInfo.activeRecordCount(), 2u) << "cycle " << cycle;
  }

  stop = true;
  for (std::thread& thread : liveThreads) {
    thread.join();
  }
  retiring_tracker::wait(address(&structure));
  EXPECT_EQ(retiring_tracker::_waitInfo.activeRecordCount(), 0u);
}

struct teardown_structure {};
using teardown_tracker = tracker::lf_thread_tracker_impl<teardown_structure>;

std::atomic<std::uint64_t> g_counterInLaterDestructor{~0ULL};

void operateDuringTeardown(void*) {
  g_counterInLaterDestructor = teardown_tracker::counter();
  int structure = 0;
  teardown_tracker::leave(teardown_tracker::enter(&structure));
}

// A thread-specific-data destructor that runs after the tracker's uses a structure once more: its
// operation registers afresh and that record is retired too.
TEST(ThreadTrackerConcurrency, OperationLaterInAThreadsTeardownRegistersAfresh) {
  int structure = 0;
  teardown_tracker::leave(teardown_tracker::enter(&structure));  // creates the tracker's key first
  pthread_key_t laterKey;
  ASSERT_EQ(pthread_key_create(&laterKey, &operateDuringTeardown), 0);

  std::thread([&] {
    teardown_tracker::leave(teardown_tracker::enter(&structure));
    pthread_setspecific(laterKey, &structure);
  }).join();

  EXPECT_EQ(g_counterInLaterDestructor.load(), 0u);
  teardown_tracker::wait(address(&structure));
  EXPECT_EQ(teardown_tracker::_waitInfo.activeRecordCount(), 1u);  // the main thread's
  pthread_key_delete(laterKey);
}

// A marker reads as running while its thread lives, however often it is asked, and as ended once the
// thread is gone.
TEST(ThreadEndMarker, EndsWithItsThreadAndNotBefore) {
  tracker::thread_end_marker marker;
  std::atomic<int> stage{0};
  std::thread holder([&] {
    marker.hold();
    stage = 1;
    waitUntil([&] { return stage.load() == 2; });
  });
  waitUntil([&] { return stage.load() == 1; });
  EXPECT_FALSE(marker.hasEnded());
  EXPECT_FALSE(marker.hasEnded());
  stage = 2;
  holder.join();
  EXPECT_TRUE(marker.hasEnded());
}

// A thread whose stack, and with it the thread's thread-local storage, this object owns. Once the
// thread has been joined that memory is made unreadable, so a later read of the ended thread's storage
// faults instead of finding stale words.
class thread_on_own_stack {
 public:
  explicit thread_on_own_stack(std::function<void()> body) : _body(std::move(body)) {
    _stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(_stack, MAP_FAILED);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, _stack, kStackBytes);
    EXPECT_EQ(pthread_create(&_thread, &attributes, &run, this), 0);
    pthread_attr_destroy(&attributes);
  }
  ~thread_on_own_stack() { munmap(_stack, kStackBytes); }
  thread_on_own_stack(const thread_on_own_stack&) = delete;
  thread_on_own_stack& operator=(const thread_on_own_stack&) = delete;

  void joinAndSeal() {
    pthread_join(_thread, nullptr);
    EXPECT_EQ(mprotect(_stack, kStackBytes, PROT_NONE), 0);
  }

 private:
  static constexpr std::size_t kStackBytes = 8 << 20;

  static void* run(void* self) {
    static_cast<thread_on_own_stack*>(self)->_body();
    return nullptr;
  }

  std::function<void()> _body;
  void* _stack;
  pthread_t _thread;
};

struct last_round_structure {};
using last_round_tracker = tracker::lf_thread_tracker_impl<last_round_structure>;

pthread_key_t g_lastRoundKey;
int g_lastRoundInstance = 0;
enum { kRunning, kInLastRound, kEndProcessed };
std::atomic<int> g_lastRoundStage{kRunning};

// A thread-specific-data destructor that sets its key again until the thread library's last round of
// destructors. In that round it operates, waits until a `wait` has processed that, and operates again.
void operateInLastRound(void* roundsLeft) {
  const auto left = reinterpret_cast<std::uintptr_t>(roundsLeft);
  if (left > 1) {
    pthread_setspecific(g_lastRoundKey, reinterpret_cast<void*>(left - 1));
    return;
  }
  last_round_tracker::leave(last_round_tracker::enter(&g_lastRoundInstance));
  g_lastRoundStage = kInLastRound;
  waitUntil([] { return g_lastRoundStage.load() == kEndProcessed; });
  last_round_tracker::leave(last_round_tracker::enter(&g_lastRoundInstance));
}

// The tracker's destructor records a thread's end in the first round, but a later destructor, even in
// the last round, may still operate. Its new record survives a wait made while the thread is still
// ending and is freed once the thread is gone, without any wait reading the ended thread's storage.
TEST(ThreadTrackerConcurrency, OperationInTheLastRoundOfThreadExitIsRetiredWithTheThread) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer ends its own record of a thread in the last round of destructors, "
                  "so code that a later destructor of that round runs cannot be instrumented";
#endif
  g_lastRoundStage = kRunning;
  last_round_tracker::leave(last_round_tracker::enter(&g_lastRoundInstance));  // creates the tracker's key first
  ASSERT_EQ(pthread_key_create(&g_lastRoundKey, &operateInLastRound), 0);
  {
    thread_on_own_stack ending([] {
      last_round_tracker::leave(last_round_tracker::enter(&g_lastRoundInstance));
      pthread_setspecific(g_lastRoundKey, reinterpret_cast<void*>(PTHREAD_DESTRUCTOR_ITERATIONS));
    });
    waitUntil([] { return g_lastRoundStage.load() == kInLastRound; });
    last_round_tracker::wait(address(&g_lastRoundInstance));
    g_lastRoundStage = kEndProcessed;
    ending.joinAndSeal();

    last_round_tracker::wait(address(&g_lastRoundInstance));
    EXPECT_EQ(last_round_tracker::_waitInfo.activeRecordCount(), 1u);  // the main thread's
  }
  pthread_key_delete(g_lastRoundKey);
}

#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kRetirements = 2000;
#else
constexpr std::uint64_t kRetirements = 20000;
#endif
constexpr long kMinimumReads = 20000;
constexpr std::uint64_t kAlive = 0xA11FE;
constexpr std::uint64_t kDead = 0xDEAD;

// Memory a structure retires: readers check that it is alive and whole while they are inside.
struct table {
  explicit table(std::uint64_t generation) : alive(kAlive) {
    for (std::uint64_t& word : payload) {
      word = generation;
    }
  }
  std::atomic<std::uint64_t> alive;
  std::uint64_t payload[8];
};

template <typename Fence>
struct stressed_structure {};

template <typename Fence>
class ThreadTrackerStress : public testing::Test {
 protected:
  void SetUp() override {
    if (std::is_same_v<Fence, tracker::membarrier_entry_fence> && !tracker::isMembarrierUsable()) {
      GTEST_SKIP() << "membarrier is not available here";
    }
  }
};

using Fences = testing::Types<tracker::chosen_entry_fence, tracker::full_entry_fence, tracker::membarrier_entry_fence>;
TYPED_TEST_SUITE(ThreadTrackerStress, Fences);

// One thread retires tables in a loop while readers use them and short-lived threads register and end.
// A reader that finds its table dead or torn, ASan's use-after-free report or ThreadSanitizer's race
// report on the poisoned payload would each mean the waiter freed what a reader still read.
TYPED_TEST(ThreadTrackerStress, WaiterNeverFreesWhatAReaderStillReads) {
  using stress_tracker = tracker::lf_thread_tracker_impl<stressed_structure<TypeParam>, TypeParam>;
  int owner = 0;
  std::atomic<table*> current{new table(0)};
  std::atomic<bool> stop{false};
  std::atomic<long> violations{0};
  std::atomic<long> reads{0};

  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const std::uint64_t exitValue = stress_tracker::enter(&owner);
        const table* seen = current.load(std::memory_order_acquire);
        bool whole = seen->alive.load(std::memory_order_relaxed) == kAlive;
        for (const std::uint64_t& word : seen->payload) {
          whole = whole && word == seen->payload[0];
        }
        whole = whole && seen->alive.load(std::memory_order_relaxed) == kAlive;
        stress_tracker::leave(exitValue);
        if (!whole) {
          violations.fetch_add(1);
        }
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      std::thread([&] {
        for (int i = 0; i < 10; ++i) {
          stress_tracker::leave(stress_tracker::enter(&owner));
        }
      }).join();
    }
  });

  // Retirement goes on until the readers have really overlapped it, however the host schedules them.
  for (std::uint64_t generation = 1; generation <= kRetirements || reads.load() < kMinimumReads; ++generation) {
    table* old = current.exchange(new table(generation));
    stress_tracker::wait(address(&owner));
    old->alive.store(kDead, std::memory_order_relaxed);
    for (std::uint64_t& word : old->payload) {
      word = kDead;
    }
    delete old;
  }
  stop = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  delete current.load();

  EXPECT_EQ(violations.load(), 0);
}

}  // namespace
