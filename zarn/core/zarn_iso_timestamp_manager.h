#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>

#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/time_value.h"
#include "zarn/core/zarn_iso_timestamp.h"

namespace zarn {

// One thread's formatting and clock state for one conversion function (UTC or local time). Owned by the
// manager, used only by its thread, without locks.
struct zarn_iso_timestamp::timestamp_cache {
  // `gmtime_r` or `localtime_r`.
  using conversion_function = tm* (*)(const time_t* seconds, tm* fields);

  // The text of one form up to its decimal point, for one second.
  struct prefix_entry {
    std::int64_t second = 0;  // seconds on the day-number epoch; 0 = empty (no text is written for it)
    std::uint64_t length = 0;
    char text[48];

    prefix_entry() noexcept { std::memset(text, '0', sizeof text); }
  };

  explicit timestamp_cache(conversion_function convert) noexcept : convert(convert) {}

  prefix_entry basic;        // the UTC or the local basic form
  prefix_entry sendingTime;  // the UTC cache only
  // The last clock second read by now/txNow and its time value; Unix second 0 until the first reading.
  std::int64_t cachedUnixSecond = 0;
  std::int64_t cachedSecondValue = bex::time_value::unix_epoch;
  conversion_function convert;
};

// The component's implementation object: every cache created so far and the last transaction time.
struct zarn_iso_timestamp::_zarn_iso_timestamp_manager {
  _zarn_iso_timestamp_manager() noexcept;
  // Frees every cache still in the set.
  ~_zarn_iso_timestamp_manager();
  _zarn_iso_timestamp_manager(const _zarn_iso_timestamp_manager&) = delete;
  _zarn_iso_timestamp_manager& operator=(const _zarn_iso_timestamp_manager&) = delete;

  // A new cache in the set, for the calling thread.
  timestamp_cache* createCache(timestamp_cache::conversion_function convert);
  // Removes `cache` from the set and frees it.
  void destroyCache(timestamp_cache* cache) noexcept;

  // Changes whenever a manager is created or destroyed. A thread's cache pointers are valid only while the
  // generation they were made in lasts, so a thread never reaches a cache freed by `terminate`.
  static std::uint64_t generation() noexcept { return s_generation.load(std::memory_order_acquire); }

  bex::adaptive_mutex mutex;
  std::set<timestamp_cache*> caches;  // guarded by `mutex`
  std::atomic<std::int64_t> lastTxTime{0};

 private:
  static std::atomic<std::uint64_t> s_generation;
};

}  // namespace zarn
