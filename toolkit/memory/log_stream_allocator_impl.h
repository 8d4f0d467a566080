#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>

#include "toolkit/memory/log_stream_allocator_traits.h"
#include "toolkit/util/adaptive_mutex.h"

namespace bex::_log_stream_allocator_detail {

// The state behind bex::log_stream_allocator: the registry of the logging threads' slab allocators. One
// object per `init`, held by the facade; its destructor is the facade's `terminate`.
//
// A thread's allocator is active from its creation (the thread's first allocation) until the thread's
// `threadTerminate`, then terminated until `reap` finds every block it handed out back and frees it.
// Each object has a generation of its own, so that a thread's record of an allocator of an earlier
// object reads as "no allocator".
//
// Locks: `_activeLock` before `_terminatedLock` when both are held (`reap`, the destructor). Any thread may call
// any member; the destructor must follow every allocation and every release of a slab block.
class alignas(128) log_stream_allocator_impl {
 public:
  explicit log_stream_allocator_impl(std::uint64_t generation) : _generation(generation) {}
  // Reaps, then frees every active allocator whatever its blocks; terminated allocators with blocks
  // still out are abandoned, since those blocks may yet be released.
  ~log_stream_allocator_impl();
  log_stream_allocator_impl(const log_stream_allocator_impl&) = delete;
  log_stream_allocator_impl& operator=(const log_stream_allocator_impl&) = delete;

  std::uint64_t generation() const noexcept { return _generation; }

  // A new allocator owned by the calling thread, registered as active.
  thread_allocator* createThreadAllocator();

  // Moves an active allocator, whose thread is ending, to the terminated set.
  void threadTerminate(thread_allocator* allocator);

  // Frees every terminated allocator whose blocks have all come back; takes no lock when none is
  // terminated.
  void reap();

  // Allocators set aside by `threadTerminate` and not yet freed.
  std::uint64_t terminatedCount() const noexcept { return _terminatedCount.load(std::memory_order_acquire); }
  // Allocators of threads that have not run `threadTerminate`.
  std::size_t activeCount() const;

 private:
  // A release counts itself (owner or shared part of `deallocateCount()`) as its last access to the
  // allocator, so balanced counts read with acquire mean that no release still uses it.
  static bool allBlocksBack(const thread_allocator& allocator) noexcept;

  adaptive_mutex _terminatedLock;
  std::atomic<std::uint64_t> _terminatedCount{0};
  std::set<thread_allocator*> _terminatedAllocators;

  // Creating threads take this lock while ending threads take the other: apart on their own lines.
  alignas(128) mutable adaptive_mutex _activeLock;
  std::set<thread_allocator*> _activeAllocators;

  // Read on every allocation, written never: a line of its own.
  alignas(128) const std::uint64_t _generation;
};

}  // namespace bex::_log_stream_allocator_detail
