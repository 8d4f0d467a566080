#include "zarn/engine/_zarn_dynamic_work_engine_impl.h"

#include <time.h>

#include <algorithm>
#include <exception>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/system/abort.h"
#include "toolkit/util/system/time.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/zarn_global.h"

namespace zarn::_zarn_dynamic_work_engine_detail {

namespace {

constexpr std::uint64_t kMinimumLimit = 2;
constexpr std::uint64_t kStallSeconds = 60;

std::uint64_t ticksFor(double seconds) noexcept {
  return static_cast<std::uint64_t>(seconds * static_cast<double>(bex::system::time::g_ticksPerSecond));
}

std::uint64_t millisecondsBetween(std::uint64_t start, std::uint64_t end) noexcept {
  return static_cast<std::uint64_t>(static_cast<double>(end - start) * bex::system::time::g_ticksToSecondsMultiplier *
                                    1000.0);
}

bool isShutdownInitiated() noexcept {
  return zarn_global::instance::g_isShutdownInitiated.load(std::memory_order_relaxed);
}

zarn_string decimal(std::uint64_t value) {
  char digits[24];
  return zarn_string(digits, static_cast<zarn_string::size_type>(bex::fast_itoa::ltoa(digits, value) - digits));
}

}  // namespace

_zarn_dynamic_work_engine_impl::_zarn_dynamic_work_engine_impl(const zarn_string& name, const zarn_string& threadName,
                                                               std::uint64_t initialLimit, std::uint64_t threadCount,
                                                               clock_function clock)
    : _name(name),
      _threadName(threadName),
      _threadCount(std::max<std::uint64_t>(threadCount, 1)),
      _clock(clock),
      _activeLimit(std::max(initialLimit, kMinimumLimit)),
      _threads(_threadCount - 1),
      _scores(_threadCount) {}

_zarn_dynamic_work_engine_impl::~_zarn_dynamic_work_engine_impl() {
  for (bex::thread& thread : _threads) thread.join();
}

void _zarn_dynamic_work_engine_impl::execute(std::uint64_t count, const callback& work, const callback& resize) {
  _work = work;
  _resize = resize;
  _nextItem.store(1);
  _itemCount = count;
  _activeCount.store(0);
  _nextEvaluation = _clock() + ticksFor(5.0);
  for (std::uint64_t index = 1; index < _threadCount; ++index) {
    // A worker that cannot start takes no items; the others process them all.
    try {
      _threads[index - 1].start([this, index] { _workerEntryPoint(index); }, 0);
    } catch (const std::exception&) {
    }
  }
  _workerLoop(0);
  for (bex::thread& thread : _threads) thread.join();
}

void _zarn_dynamic_work_engine_impl::_workerEntryPoint(std::uint64_t index) {
  const zarn_string digits = decimal(index);
  const zarn_string monitorName = _name + " worker thread " + digits;
  zarn_thread_monitor::monitored_thread record(monitorName);
  zarn_thread_monitor::registerThread(monitorName, kStallSeconds, &record);
  record.idle();
  zarn_thread_monitor::setCustomName(_threadName + digits);
  _workerLoop(index);
  zarn_thread_monitor::deregisterThread(&record);
}

void _zarn_dynamic_work_engine_impl::_workerLoop(std::uint64_t index) {
  // A callback that throws leaves the job unfinished with workers still inside it: nothing can complete
  // the job, so the process ends.
  try {
    _activeCount.fetch_add(1);
    bool firstClaim = index == 0;
    for (;;) {
      zarn_thread_monitor::pingCurrentThread();
      if (index >= _activeLimit.load(std::memory_order_relaxed)) _park(index);
      const std::uint64_t item = firstClaim ? 0 : _nextItem.fetch_add(1);
      firstClaim = false;
      if (item >= _itemCount) {
        _activeCount.fetch_sub(1);
        return;
      }
      const std::uint64_t startTicks = _clock();
      const std::uint64_t startActive = _activeCount.load();
      if (!_finishItem(index, item)) return;
      _record(startActive, startTicks);
    }
  } catch (const std::exception& e) {
    bex::system::abort(e.what());
  } catch (...) {
    bex::system::abort("unknown exception");
  }
}

bool _zarn_dynamic_work_engine_impl::_finishItem(std::uint64_t index, std::uint64_t item) {
  for (;;) {
    if (isShutdownInitiated()) return false;
    const bool finished = _work(index, item);
    if (index == 0) _controllerStep();
    if (finished) return true;
    zarn_thread_monitor::pingCurrentThread();
  }
}

void _zarn_dynamic_work_engine_impl::_record(std::uint64_t startActive, std::uint64_t startTicks) {
  const std::uint64_t milliseconds = millisecondsBetween(startTicks, _clock());
  const std::uint64_t active = _activeCount.load();
  bool outlier = false;
  if (startActive != 0 && startActive != active) outlier |= recordSample(_scores, startActive, milliseconds);
  if (active != 0) outlier |= recordSample(_scores, active, milliseconds);
  if (outlier) _disturbances.fetch_add(1);
}

void _zarn_dynamic_work_engine_impl::_park(std::uint64_t index) {
  const std::uint64_t active = _activeCount.fetch_sub(1) - 1;
  if (active != 0) _levelBaseline.store(scoreAt(_scores, active - 1).samples.load());
  unsigned expected = _wake.expected();
  while (_mayStayParked(index)) {
    zarn_thread_monitor::pingCurrentThread();
    const timespec oneMillisecond{0, 1000000};
    _wake._wait(expected, &oneMillisecond);
  }
  const std::uint64_t previous = _activeCount.fetch_add(1);
  if (previous < _scores.size()) _levelBaseline.store(_scores[previous].samples.load());
}

bool _zarn_dynamic_work_engine_impl::_mayStayParked(std::uint64_t index) const noexcept {
  return index >= _activeLimit.load(std::memory_order_relaxed) && _nextItem.load() < _itemCount &&
         !isShutdownInitiated();
}

void _zarn_dynamic_work_engine_impl::_controllerStep() {
  const std::uint64_t now = _clock();
  const std::uint64_t disturbances = _disturbances.load();
  if (_disturbancesSeen < disturbances) {
    _disturbancesSeen = disturbances;
    _resetMeasurements(now);
    return;
  }
  if (_nextEvaluation >= now) return;
  const std::uint64_t limit = activeLimit();
  const std::uint64_t proposed = proposeLimit(
      _scores, {_activeCount.load(), limit, _threadCount, _levelBaseline.load(), _itemCount, _nextItem.load()});
  if (proposed == limit || (_resize && !_resize(limit, proposed))) {
    _nextEvaluation = now + ticksFor(0.5);
    return;
  }
  bex::zarn_logger::log(bex::errors::E010030(_name, proposed, limit));
  _setLimit(proposed, now);
}

void _zarn_dynamic_work_engine_impl::_resetMeasurements(std::uint64_t now) {
  for (score& entry : _scores) {
    entry.samples.store(0);
    entry.total_ms.store(0);
  }
  _setLimit(kMinimumLimit, now);
}

void _zarn_dynamic_work_engine_impl::_setLimit(std::uint64_t limit, std::uint64_t now) {
  _activeLimit.store(limit, std::memory_order_relaxed);
  _wake.notifyAll();
  _nextEvaluation = now + ticksFor(5.0);
}

}  // namespace zarn::_zarn_dynamic_work_engine_detail
