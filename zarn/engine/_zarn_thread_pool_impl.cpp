#include "zarn/engine/_zarn_thread_pool_impl.h"

#include <time.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "toolkit/util/system/cpu.h"
#include "zarn/core/zarn_thread_monitor.h"
#include "zarn/engine/zarn_thread_start_barrier.h"

namespace zarn {

namespace {

constexpr std::uint64_t kStuckSeconds = 5;
constexpr long kIdleSleepNanoseconds = 100'000'000;
constexpr long kWaitSleepNanoseconds = 1'000'000;
constexpr long kStopSleepNanoseconds = 999'999'999;

}  // namespace

zarn_thread_pool_impl::zarn_thread_pool_impl(bool affinity) : _affinity(affinity ? 1 : 0) {}

zarn_thread_pool_impl::~zarn_thread_pool_impl() { stop(); }

void zarn_thread_pool_impl::start(const zarn_string& name, const zarn_string& threadName, unsigned long threadCount) {
  std::lock_guard<bex::adaptive_mutex> lock(_mutex);
  std::uint64_t wasStopped = 1;
  if (!_stopped.compare_exchange_strong(wasStopped, 0)) return;
  _name = name;
  _threadName = threadName;
  // Until the processor facts are read the core count is 0, and a started pool without workers could
  // never run a task nor be stopped.
  _threadCount = threadCount != 0 ? threadCount : std::max<std::uint64_t>(bex::system::cpu::physicalCoreCount(), 1);
  zarn_thread_start_barrier barrier(_threadCount, 0);
  if (_affinity != 0) _contexts.resize(_threadCount);
  _threads.resize(_threadCount);
  for (unsigned long index = 0; index < _threadCount; ++index) {
    barrier.start(_threads[index], [this, &barrier, index] { _threadEntryPoint(barrier, index); });
  }
  barrier.waitForThreads();
}

void zarn_thread_pool_impl::_push(work_context& context, const task& work) {
  context.queue.push_back(work);
  context.enqueued.fetch_add(1);
  context.event.notifyOne();
}

void zarn_thread_pool_impl::enqueue(const task& work) { _push(_shared, work); }

void zarn_thread_pool_impl::enqueue(unsigned long key, const task& work) {
  // Without workers there are no contexts to queue on.
  if (_threadCount == 0) return;
  _push(*_contexts[key % _threadCount], work);
}

void zarn_thread_pool_impl::_waitUntilDrained(work_context& context, long nanoseconds) {
  const timespec timeout{0, nanoseconds};
  unsigned expected = context.event.expected();
  while (!context.isDrained()) context.event._wait(expected, &timeout);
}

void zarn_thread_pool_impl::wait() {
  std::lock_guard<bex::adaptive_mutex> lock(_mutex);
  if (_threads.empty()) return;
  if (_affinity == 0) {
    _waitUntilDrained(_shared, kWaitSleepNanoseconds);
    return;
  }
  for (const std::unique_ptr<work_context>& context : _contexts) _waitUntilDrained(*context, kWaitSleepNanoseconds);
}

void zarn_thread_pool_impl::stop() {
  std::lock_guard<bex::adaptive_mutex> lock(_mutex);
  if (_threads.empty()) return;
  // Every queued task runs before the workers go, including tasks that running tasks queue on a context
  // already passed: the pass repeats until it finds every context drained.
  if (_affinity == 0) {
    _waitUntilDrained(_shared, kStopSleepNanoseconds);
  } else {
    bool drained = false;
    while (!drained) {
      drained = true;
      for (const std::unique_ptr<work_context>& context : _contexts) {
        if (context->isDrained()) continue;
        drained = false;
        _waitUntilDrained(*context, kStopSleepNanoseconds);
      }
    }
  }
  _stopped.store(1);
  if (_affinity == 0) {
    _shared.event.notifyAll();
  } else {
    for (const std::unique_ptr<work_context>& context : _contexts) context->event.notifyOne();
  }
  for (bex::thread& thread : _threads) thread.join();
  _threads.clear();
  _contexts.clear();
  _threadCount = 0;
  _name = zarn_string();
  _threadName = zarn_string();
}

void zarn_thread_pool_impl::_threadEntryPoint(zarn_thread_start_barrier& barrier, unsigned long index) {
  const std::string digits = std::to_string(index);
  const zarn_string monitorName = _name + " worker thread " + digits.c_str();
  zarn_thread_monitor::monitored_thread record(monitorName);
  zarn_thread_monitor::registerThread(monitorName, kStuckSeconds, &record);
  record.idle();
  zarn_thread_monitor::setCustomName(_threadName + digits.c_str());
  if (_affinity != 0) _contexts[index] = std::make_unique<work_context>();
  work_context& context = _affinity != 0 ? *_contexts[index] : _shared;
  unsigned expected = context.event.expected();
  barrier.wait();
  const timespec idleSleep{0, kIdleSleepNanoseconds};
  while (_stopped.load() == 0) {
    record.idle();
    context.event._wait(expected, &idleSleep);
    _runTasks(context, record);
  }
  zarn_thread_monitor::deregisterThread(&record);
}

void zarn_thread_pool_impl::_runTasks(work_context& context, zarn_thread_monitor::monitored_thread& record) {
  task work;
  while (context.queue.try_pop(work)) {
    record.ping();
    // A task that throws must still count as run, or `wait` and `stop` would wait for it for ever; the
    // worker stays to run the tasks behind it.
    try {
      work();
    } catch (...) {
      bex::logUnexpectedException();
    }
    work = nullptr;
    context.completed.fetch_add(1);
    context.event.notifyOne();
  }
}

}  // namespace zarn
