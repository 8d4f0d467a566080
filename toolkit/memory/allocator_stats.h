#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace bex {

// The process-wide object behind allocator_stats. The statistics are switched off, so of its state only
// the active flag is kept: 1 from allocator_stats::init to allocator_stats::shutdown, 0 afterwards.
class alloc_stats_impl {
 public:
  bool isActive() const noexcept { return _active.load(std::memory_order_acquire) == 1; }
  // Changes the flag from 0 to 1 (from 1 to 0) by compare-and-swap; false when it did not have that value.
  bool activate() noexcept { return swapActive(0, 1); }
  bool deactivate() noexcept { return swapActive(1, 0); }

 private:
  bool swapActive(std::uint64_t from, std::uint64_t to) noexcept {
    return _active.compare_exchange_strong(from, to, std::memory_order_acq_rel);
  }

  std::atomic<std::uint64_t> _active{0};
};

// The toolkit's facade for per-thread allocation statistics. They are switched off in this server: the
// program's start calls `init` and the engine's shutdown calls `shutdown`, which only create the
// statistics object and mark it active and inactive; the hooks that components call (the thread monitor
// for every monitored thread) gather and report nothing. Every operation may be called from any thread,
// before `init` and after `shutdown` too.
class allocator_stats {
 public:
  // The SOW figures a statistics report would carry; none are gathered.
  struct sow_stats {};

  // Creates the statistics object once, marked active; later calls leave it as it is.
  static void init();
  // Marks the object inactive when it exists.
  static void shutdown() noexcept;
  // The statistics object, null before `init`. It lives until the process ends.
  static alloc_stats_impl* instance() noexcept;

  static void registerThread(const zarn::zarn_string& /*name*/) noexcept {}
  static void deregisterThread(const zarn::zarn_string& /*name*/) noexcept {}
  static void log(std::uint64_t /*threadCount*/) noexcept {}
  static void logAll() noexcept {}
  static void sow(const zarn::zarn_string& /*topic*/, std::uint64_t /*value*/, const sow_stats& /*stats*/) noexcept {}
};

}  // namespace bex
