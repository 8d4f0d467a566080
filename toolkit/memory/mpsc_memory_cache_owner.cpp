#include "toolkit/memory/mpsc_memory_cache_owner.h"

#include <atomic>

namespace bex::memory::cache_owner::_detail {
namespace {

std::atomic<identity> g_lastIdentity{0};

}  // namespace

identity assign() noexcept {
  t_identity = g_lastIdentity.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_identity;
}

}  // namespace bex::memory::cache_owner::_detail
