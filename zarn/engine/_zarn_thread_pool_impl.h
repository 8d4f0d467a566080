#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/lockfree/mpmc_queue.h"
#include "toolkit/lockfree/mpmc_queue_traits.h"
#include "toolkit/sync/mpmc_event_waiter.h"
#include "toolkit/util/adaptive_mutex.h"
#include "toolkit/util/thread.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/core/zarn_thread_monitor.h"

namespace zarn {

class zarn_thread_start_barrier;

// The workers and queues behind a thread pool handle. In shared mode every worker serves one queue; in
// affinity mode worker i owns context i and runs its tasks one at a time, in queue order. The owner
// starts, feeds, waits on and stops it; a task that throws is logged and counted as run, and its worker
// carries on, so every queued task is run by the time `wait` or `stop` returns.
class zarn_thread_pool_impl {
 public:
  using task = std::function<void()>;

  // The tasks, counts and wake-up word that a group of workers serves, each on its own cache line.
  struct alignas(128) work_context {
    bex::lockfree::mpmc_queue<bex::lockfree::mpmc_queue_traits<task, 128, 4, false, false>> queue;
    alignas(128) std::atomic<std::uint64_t> enqueued{0};
    alignas(128) std::atomic<std::uint64_t> completed{0};
    alignas(128) bex::sync::mpmc_event_waiter_t<1u> event;

    bool isDrained() const noexcept { return enqueued.load() == completed.load(); }
  };

  explicit zarn_thread_pool_impl(bool affinity);
  ~zarn_thread_pool_impl();
  zarn_thread_pool_impl(const zarn_thread_pool_impl&) = delete;
  zarn_thread_pool_impl& operator=(const zarn_thread_pool_impl&) = delete;

  // Starts `threadCount` workers (0: one per physical core) and returns once all of them are ready.
  // Does nothing while started.
  void start(const zarn_string& name, const zarn_string& threadName, unsigned long threadCount);
  // Shared mode: queues a copy of `task` for any worker; kept for the next start while stopped.
  void enqueue(const task& work);
  // Affinity mode: queues a copy of `task` for worker `key` modulo the thread count; ignored while stopped.
  void enqueue(unsigned long key, const task& work);
  // Returns once every task queued so far (and while waiting) has run. Not from a task of this pool.
  void wait();
  // Runs every queued task, then joins the workers. Not from a task of this pool.
  void stop();

  void _threadEntryPoint(zarn_thread_start_barrier& barrier, unsigned long index);

  std::uint64_t threadCount() const noexcept { return _threadCount; }
  const zarn_string& name() const noexcept { return _name; }
  const zarn_string& threadName() const noexcept { return _threadName; }

 private:
  void _runTasks(work_context& context, zarn_thread_monitor::monitored_thread& record);
  void _waitUntilDrained(work_context& context, long nanoseconds);
  void _push(work_context& context, const task& work);

  zarn_string _name;
  zarn_string _threadName;
  std::uint64_t _threadCount = 0;
  const std::uint64_t _affinity;
  std::vector<std::unique_ptr<work_context>> _contexts;
  work_context _shared;
  alignas(128) std::atomic<std::uint64_t> _stopped{1};
  bex::adaptive_mutex _mutex;
  std::vector<bex::thread> _threads;
};

}  // namespace zarn
