#include "toolkit/memory/owner_identity.h"

#include <atomic>

namespace bex::memory::owner_identity::_detail {
namespace {

std::atomic<identity> g_lastIdentity{0};

}  // namespace

identity assign() noexcept {
  t_identity = g_lastIdentity.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_identity;
}

}  // namespace bex::memory::owner_identity::_detail
