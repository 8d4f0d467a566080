#include <limits>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/memory/allocator_stats.h"
#include "toolkit/util/system/system.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/core/zarn_thread_monitor_impl.h"

namespace zarn {

namespace {

constexpr std::uint64_t kMinimumCheckTimeout = 5;
constexpr std::int64_t kMinimumStuckThreshold = 10;
constexpr std::uint64_t kMinidumpThresholdAbove = 10;

// Seconds × factor, kept within the signed range so that threshold comparisons never overflow.
std::int64_t scaledSeconds(std::uint64_t seconds, std::uint64_t factor) noexcept {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return seconds > kMax / factor ? std::numeric_limits<std::int64_t>::max()
                                 : static_cast<std::int64_t>(seconds * factor);
}

}  // namespace

using monitored_thread = zarn_thread_monitor::monitored_thread;

monitored_thread::monitored_thread(const zarn_string& name)
    : _threadId(bex::system::threadId()),
      _threadLogId(bex::zarn_logger::threadLogId()),
      _tag(_zarn_thread_monitor_detail::getNextMonitorTag()),
      _lastProgressTime(_zarn_thread_monitor_detail::now()),
      _lastCheckTime(_lastProgressTime) {
  bex::allocator_stats::registerThread(name);
}

monitored_thread::~monitored_thread() {
  if (isRegistered() || _pCurrentSlot != nullptr) {
    zarn_thread_monitor::deregisterThread(this);
  }
}

void monitored_thread::init(const zarn_string& name, std::uint64_t timeout) {
  _name = name;
  if (timeout < kMinimumCheckTimeout) {
    _checkTimeout = kMinimumCheckTimeout;
    _stuckThreshold = kMinimumStuckThreshold;
  } else {
    _checkTimeout = timeout;
    _stuckThreshold = scaledSeconds(timeout, 2);
    if (timeout > kMinidumpThresholdAbove) {
      _minidumpThreshold = scaledSeconds(timeout, 5);
    }
  }
  _activityCounter.store(1, std::memory_order_relaxed);
  _idleMark.store(1, std::memory_order_relaxed);
}

bool monitored_thread::isStuck(std::int64_t now, std::uint64_t& counter) {
  if (now - _lastCheckTime < _stuckThreshold) {
    return false;
  }
  counter = _activityCounter.load(std::memory_order_relaxed);
  if (counter > _lastSeenCounter || counter == _idleMark.load(std::memory_order_relaxed)) {
    _lastSeenCounter = counter;
    _lastCheckTime = now;
    _lastProgressTime = now;
    return false;
  }
  ++_stuckCount;
  _lastCheckTime = now;
  return true;
}

bool monitored_thread::shouldWriteMinidump(std::int64_t now, std::uint64_t counter) {
  if (_minidumpCount == 2 && counter != _counterAtLastMinidump) {
    _minidumpCount = 0;
  }
  return _minidumpCount < 2 && now > _lastProgressTime && now - _lastProgressTime >= _minidumpThreshold;
}

void monitored_thread::writeMinidump(std::uint64_t counter, std::int64_t now) {
  ++_minidumpCount;
  _counterAtLastMinidump = counter;
  _timeOfLastMinidump = static_cast<std::uint64_t>(now);
}

zarn_thread_monitor::timed_activity_monitor::timed_activity_monitor(const zarn_string& name, std::uint64_t timeout)
    : _record(name) {
  zarn_thread_monitor::registerThread(name, timeout, &_record);
  _record.idle();
}

}  // namespace zarn
