#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "toolkit/errors/exception.h"
#include "toolkit/sync/mpmc_event_waiter.h"
#include "toolkit/util/zarn_string.h"

namespace zarn {

// How a component starts a batch of threads and waits until each has done its own set-up: the starter
// starts every thread through the barrier and then calls waitForThreads; each started thread calls wait()
// once its set-up is done. Everyone is released together when the last of them (usually the starter)
// arrives, and waitForThreads returns only once every participant has left, so the barrier may live on the
// starter's stack. One barrier serves one batch. A thread that cannot be started ends the process.
class zarn_thread_start_barrier {
 public:
  // `stackSize` 0 takes the thread layer's default.
  zarn_thread_start_barrier(std::uint64_t threadCount, std::uint64_t stackSize)
      : _threadCount(threadCount), _stackSize(stackSize), _expected(threadCount + 1) {}
  zarn_thread_start_barrier(const zarn_thread_start_barrier&) = delete;
  zarn_thread_start_barrier& operator=(const zarn_thread_start_barrier&) = delete;

  // Starts `thread` on `entry` (a callable without arguments) with `stackSize`, or the barrier's when 0.
  template <typename Thread, typename Entry>
  void start(Thread& thread, Entry&& entry, std::uint64_t stackSize = 0) {
    if (thread.isRunning()) _startFailed("thread start failed: thread already running");
    try {
      if (!thread.start(std::forward<Entry>(entry), stackSize != 0 ? stackSize : _stackSize)) {
        throw bex::exception(zarn_string("an internal error occurred."));
      }
    } catch (const std::exception& e) {
      _startFailed(e.what());
    } catch (...) {
      _startFailed("unknown exception");
    }
    _started.fetch_add(1);
  }

  // The started thread's half: arrives and sleeps until the whole batch and the starter have arrived.
  void wait();
  // The starter's half, after its start calls: arrives, waits for the batch and then for every
  // participant to leave.
  void waitForThreads();

  std::uint64_t threadCount() const noexcept { return _threadCount; }
  // Participants that reached, and that left, the barrier so far; for diagnostics.
  std::uint64_t arrived() const noexcept { return _arrived.load(); }
  std::uint64_t passed() const noexcept { return _passed.load(); }

 private:
  // Logs 00-0053 with `text` and ends the process.
  [[noreturn]] static void _startFailed(const char* text);
  void _arriveAndWait();

  const std::uint64_t _threadCount;
  const std::uint64_t _stackSize;
  std::atomic<std::uint64_t> _expected;
  std::atomic<std::uint64_t> _started{0};
  std::atomic<std::uint64_t> _arrived{0};
  std::atomic<std::uint64_t> _passed{0};
  bex::sync::mpmc_event_waiter_t<1u> _event;
};

}  // namespace zarn
