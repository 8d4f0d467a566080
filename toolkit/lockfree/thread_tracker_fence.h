#pragma once

#include <atomic>

// How the thread tracker orders a thread's entry against a waiter's retirement.
//
// Entering is a store (the thread's counter) followed by loads (the structure's pointer to retirable
// memory); retiring is a store (the replacement pointer) followed by loads (the threads' counters).
// Without a store-load barrier on both sides each can miss the other and memory is freed under a
// reader. A policy gives the entering side (`onEnter`) and the waiting side (`beforeWalk`):
//   - full_entry_fence: a full fence on both sides;
//   - membarrier_entry_fence: only a compiler barrier on entry, while the waiter makes every running
//     thread of the process execute a full barrier (membarrier's private expedited command);
//   - chosen_entry_fence: membarrier where the kernel grants it, else the full fence, decided once per
//     process. This is what the tracked structures use: entry is their hot path and waiting is rare
//     (bench/thread_tracker_bench: an enter/leave pair costs about 3 ns with membarrier against 12 ns
//     or more with the full fence, while a wait costs about 1 us more).
// `prepare` runs before a thread's first entry and before every walk.
namespace bex::lockfree::_lf_thread_tracker_detail {

// A full (store-load) fence on this thread. ThreadSanitizer does not model standalone fences and GCC
// warns about them there; the tracker's happens-before edges all come from its atomic words, so the
// fence only has to order the hardware.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wtsan"
inline void fullFence() noexcept { std::atomic_thread_fence(std::memory_order_seq_cst); }
#pragma GCC diagnostic pop

// The membarrier system call, replaceable in tests: (command, flags, processor id) gives the kernel's
// result, -1 with errno on failure.
using membarrier_call = long (*)(int command, unsigned int flags, int cpuId);
long systemMembarrier(int command, unsigned int flags, int cpuId) noexcept;

// True when `call` offers private expedited barriers and the process has registered for them.
bool registerExpeditedMembarrier(membarrier_call call) noexcept;

// Whether this process uses membarrier: probed and registered on the first call, then fixed.
bool isMembarrierUsable() noexcept;

// A full barrier on every running thread of the process, this one included. Ends the process if the
// kernel refuses, which it cannot once the process has registered.
void expeditedMembarrier() noexcept;

struct full_entry_fence {
  static void prepare() noexcept {}
  static void onEnter() noexcept { fullFence(); }
  static void beforeWalk() noexcept { fullFence(); }
};

struct membarrier_entry_fence {
  // Ends the process when the kernel refuses private expedited barriers; ask `isMembarrierUsable` first.
  static void prepare() noexcept;
  static void onEnter() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }
  static void beforeWalk() noexcept {
    prepare();
    expeditedMembarrier();
  }
};

// Set once by the first `isMembarrierUsable`, before any thread enters with `chosen_entry_fence`.
extern std::atomic<bool> g_useMembarrier;

struct chosen_entry_fence {
  static void prepare() noexcept { isMembarrierUsable(); }
  static void onEnter() noexcept {
    if (g_useMembarrier.load(std::memory_order_relaxed)) {
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      fullFence();
    }
  }
  static void beforeWalk() noexcept {
    if (isMembarrierUsable()) {
      expeditedMembarrier();
    } else {
      fullFence();
    }
  }
};

}  // namespace bex::lockfree::_lf_thread_tracker_detail
