#include "zarn/engine/zarn_thread_pool.h"

#include "zarn/engine/_zarn_thread_pool_impl.h"

namespace zarn {

namespace {

void startPool(std::unique_ptr<zarn_thread_pool_impl>& pool, bool affinity, const zarn_string& name,
               const zarn_string& threadName, unsigned long threadCount) {
  if (!pool) pool = std::make_unique<zarn_thread_pool_impl>(affinity);
  pool->start(name, threadName, threadCount);
}

}  // namespace

zarn_thread_pool::zarn_thread_pool() = default;
zarn_thread_pool::~zarn_thread_pool() = default;

void zarn_thread_pool::start(const zarn_string& name, const zarn_string& threadName, unsigned long threadCount) {
  startPool(_pImpl, false, name, threadName, threadCount);
}

void zarn_thread_pool::enqueue(const std::function<void()>& task) {
  if (_pImpl) _pImpl->enqueue(task);
}

void zarn_thread_pool::wait() {
  if (_pImpl) _pImpl->wait();
}

void zarn_thread_pool::stop() {
  if (_pImpl) _pImpl->stop();
}

zarn_affinity_thread_pool::zarn_affinity_thread_pool() = default;
zarn_affinity_thread_pool::~zarn_affinity_thread_pool() = default;

void zarn_affinity_thread_pool::start(const zarn_string& name, const zarn_string& threadName,
                                      unsigned long threadCount) {
  startPool(_pImpl, true, name, threadName, threadCount);
}

void zarn_affinity_thread_pool::enqueue(unsigned long key, const std::function<void()>& task) {
  if (_pImpl) _pImpl->enqueue(key, task);
}

void zarn_affinity_thread_pool::wait() {
  if (_pImpl) _pImpl->wait();
}

void zarn_affinity_thread_pool::stop() {
  if (_pImpl) _pImpl->stop();
}

}  // namespace zarn
