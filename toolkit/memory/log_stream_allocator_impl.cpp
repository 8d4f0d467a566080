#include "toolkit/memory/log_stream_allocator_impl.h"

#include <mutex>

namespace bex::_log_stream_allocator_detail {

log_stream_allocator_impl::~log_stream_allocator_impl() {
  reap();
  std::lock_guard active(_activeLock);
  std::lock_guard terminated(_terminatedLock);
  for (thread_allocator* allocator : _activeAllocators) thread_allocator::destroy(allocator);
  _activeAllocators.clear();
  _terminatedAllocators.clear();
  _terminatedCount.store(0, std::memory_order_release);
}

thread_allocator* log_stream_allocator_impl::createThreadAllocator() {
  thread_allocator* allocator = thread_allocator::create();
  try {
    std::lock_guard guard(_activeLock);
    _activeAllocators.insert(allocator);
  } catch (...) {
    thread_allocator::destroy(allocator);
    throw;
  }
  return allocator;
}

void log_stream_allocator_impl::threadTerminate(thread_allocator* allocator) {
  {
    std::lock_guard guard(_activeLock);
    _activeAllocators.erase(allocator);
  }
  std::lock_guard guard(_terminatedLock);
  _terminatedAllocators.insert(allocator);
  _terminatedCount.fetch_add(1, std::memory_order_release);
}

void log_stream_allocator_impl::reap() {
  if (_terminatedCount.load(std::memory_order_acquire) == 0) return;
  std::lock_guard active(_activeLock);
  std::lock_guard terminated(_terminatedLock);
  for (auto candidate = _terminatedAllocators.begin(); candidate != _terminatedAllocators.end();) {
    thread_allocator* allocator = *candidate;
    if (!allBlocksBack(*allocator)) {
      ++candidate;
      continue;
    }
    _activeAllocators.erase(allocator);
    thread_allocator::destroy(allocator);
    candidate = _terminatedAllocators.erase(candidate);
    _terminatedCount.fetch_sub(1, std::memory_order_release);
  }
}

std::size_t log_stream_allocator_impl::activeCount() const {
  std::lock_guard guard(_activeLock);
  return _activeAllocators.size();
}

bool log_stream_allocator_impl::allBlocksBack(const thread_allocator& allocator) noexcept {
  const std::uint64_t allocateCount = allocator._allocateCount.load();
  return allocator.deallocateCount() == allocateCount;
}

}  // namespace bex::_log_stream_allocator_detail
