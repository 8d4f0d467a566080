#pragma once

#include <functional>

#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace _zarn_dynamic_work_engine_detail {
class _zarn_dynamic_work_engine_impl;
}

// Runs one job of numbered items on up to N workers and finds, while the job runs, how many workers make
// it go fastest. Items are claimed one at a time, so they need not take equal time; the caller's own
// thread is worker 0 and raises or lowers the number of workers allowed to run from the measured cost per
// item and worker. The limit and the measurements carry over to the next job. One `execute` at a time.
class zarn_dynamic_work_engine {
 public:
  // `work(worker, item)` is true once the item is finished; false has the same worker call it again.
  using work_function = std::function<bool(unsigned long, unsigned long)>;
  // `resize(currentLimit, proposedLimit)` lets a change of the limit happen (true) or not (false).
  using resize_function = std::function<bool(unsigned long, unsigned long)>;

  // One worker per virtual core; the limit starts at 2.
  zarn_dynamic_work_engine(const zarn_string& name, const zarn_string& threadName);
  // `threadCount` workers (at least 1); the limit starts at `initialLimit`, never below 2.
  zarn_dynamic_work_engine(const zarn_string& name, const zarn_string& threadName, unsigned long initialLimit,
                           unsigned long threadCount);
  ~zarn_dynamic_work_engine();
  zarn_dynamic_work_engine(const zarn_dynamic_work_engine&) = delete;
  zarn_dynamic_work_engine& operator=(const zarn_dynamic_work_engine&) = delete;

  // Runs items 0 to count - 1 and returns when every worker has left the job: all items done, or shutdown
  // begun. An empty `resize` accepts every change. An exception from a callback ends the process.
  void execute(unsigned long count, const work_function& work, const resize_function& resize);

 private:
  _zarn_dynamic_work_engine_detail::_zarn_dynamic_work_engine_impl* _pImpl;
};

}  // namespace zarn
