#include "toolkit/memory/allocator_stats.h"

#include <mutex>
#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/adaptive_mutex.h"

namespace bex {

namespace {

// Serialises the first creation of the statistics object.
adaptive_mutex g_facadeLock;
std::atomic<alloc_stats_impl*> g_impl{nullptr};

}  // namespace

void allocator_stats::init() {
  if (g_impl.load(std::memory_order_acquire) != nullptr) {
    return;
  }
  std::lock_guard<adaptive_mutex> guard(g_facadeLock);
  if (g_impl.load(std::memory_order_relaxed) != nullptr) {
    return;
  }
  auto* impl = new (memory::aligned::allocate(sizeof(alloc_stats_impl))) alloc_stats_impl();
  // Active before it is published, so that no caller ever sees a fresh object inactive.
  impl->activate();
  g_impl.store(impl, std::memory_order_release);
}

void allocator_stats::shutdown() noexcept {
  if (alloc_stats_impl* impl = instance(); impl != nullptr) {
    impl->deactivate();
  }
}

alloc_stats_impl* allocator_stats::instance() noexcept { return g_impl.load(std::memory_order_acquire); }

}  // namespace bex
