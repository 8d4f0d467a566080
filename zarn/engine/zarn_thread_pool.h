#pragma once

#include <functional>
#include <memory>

#include "toolkit/util/zarn_string.h"

namespace zarn {

class zarn_thread_pool_impl;

// A named set of worker threads that run tasks from one shared queue, any task on any worker. The owner
// starts it for a batch of work, optionally waits for the tasks queued so far, and stops it; it may be
// started again. Tasks queued before the first start are dropped; tasks queued while stopped wait for
// the next start.
class zarn_thread_pool {
 public:
  zarn_thread_pool();
  ~zarn_thread_pool();
  zarn_thread_pool(const zarn_thread_pool&) = delete;
  zarn_thread_pool& operator=(const zarn_thread_pool&) = delete;

  // `threadCount` 0 starts one worker per physical core.
  void start(const zarn_string& name, const zarn_string& threadName, unsigned long threadCount);
  void enqueue(const std::function<void()>& task);
  void wait();
  void stop();

 private:
  std::unique_ptr<zarn_thread_pool_impl> _pImpl;
};

// A named set of worker threads, each with its own queue: tasks with the same key run on the same worker,
// one after another, in the order they were queued. Tasks may be queued only while the pool is started;
// others are ignored.
class zarn_affinity_thread_pool {
 public:
  zarn_affinity_thread_pool();
  ~zarn_affinity_thread_pool();
  zarn_affinity_thread_pool(const zarn_affinity_thread_pool&) = delete;
  zarn_affinity_thread_pool& operator=(const zarn_affinity_thread_pool&) = delete;

  // `threadCount` 0 starts one worker per physical core.
  void start(const zarn_string& name, const zarn_string& threadName, unsigned long threadCount);
  void enqueue(unsigned long key, const std::function<void()>& task);
  void wait();
  void stop();

 private:
  std::unique_ptr<zarn_thread_pool_impl> _pImpl;
};

}  // namespace zarn
