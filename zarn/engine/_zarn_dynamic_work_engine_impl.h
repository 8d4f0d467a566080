#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/sync/mpmc_event_waiter.h"
#include "toolkit/util/thread.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/engine/_zarn_dynamic_work_controller.h"

namespace zarn::_zarn_dynamic_work_engine_detail {

// The workers, the shared item counter and the controller of one dynamic work engine. Workers above the
// limit park on a futex word until they are allowed again or the items run out.
class _zarn_dynamic_work_engine_impl {
 public:
  using callback = std::function<bool(unsigned long, unsigned long)>;
  // Time-stamp counter ticks; converted with the process's tick rate.
  using clock_function = std::uint64_t (*)() noexcept;

  _zarn_dynamic_work_engine_impl(const zarn_string& name, const zarn_string& threadName, std::uint64_t initialLimit,
                                 std::uint64_t threadCount, clock_function clock);
  ~_zarn_dynamic_work_engine_impl();
  _zarn_dynamic_work_engine_impl(const _zarn_dynamic_work_engine_impl&) = delete;
  _zarn_dynamic_work_engine_impl& operator=(const _zarn_dynamic_work_engine_impl&) = delete;

  void execute(std::uint64_t count, const callback& work, const callback& resize);

  void _workerEntryPoint(std::uint64_t index);
  void _workerLoop(std::uint64_t index);

  std::uint64_t activeLimit() const noexcept { return _activeLimit.load(std::memory_order_relaxed); }

 private:
  // Calls the work callback until the item is finished; false when shutdown stopped it first.
  bool _finishItem(std::uint64_t index, std::uint64_t item);
  void _record(std::uint64_t startActive, std::uint64_t startTicks);
  void _park(std::uint64_t index);
  bool _mayStayParked(std::uint64_t index) const noexcept;
  void _controllerStep();
  void _resetMeasurements(std::uint64_t now);
  void _setLimit(std::uint64_t limit, std::uint64_t now);

  const zarn_string _name;
  const zarn_string _threadName;
  const std::uint64_t _threadCount;
  const clock_function _clock;
  std::uint64_t _itemCount = 0;
  callback _work;
  callback _resize;
  std::atomic<std::uint64_t> _nextItem{0};
  std::atomic<std::uint64_t> _activeLimit;
  std::atomic<std::uint64_t> _activeCount{0};
  // Started again for every job; a handle may be restarted once joined.
  std::vector<bex::thread> _threads;
  std::vector<score> _scores;
  std::atomic<std::uint64_t> _levelBaseline{0};
  std::uint64_t _nextEvaluation = 0;
  std::atomic<std::uint64_t> _disturbances{0};
  std::uint64_t _disturbancesSeen = 0;
  bex::sync::mpmc_event_waiter_t<1u> _wake;
};

}  // namespace zarn::_zarn_dynamic_work_engine_detail
