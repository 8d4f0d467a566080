#include "toolkit/memory/mpsc_overflow_allocator_clock.h"

#include <atomic>

#include "toolkit/util/system/tsc.h"

namespace bex::memory::overflow_clock {
namespace {

std::uint64_t readTsc() noexcept { return bex::system::tsc::read(); }

std::atomic<tick_function> g_source{&readTsc};

}  // namespace

std::uint64_t now() noexcept { return g_source.load(std::memory_order_acquire)(); }

tick_function install(tick_function source) noexcept {
  return g_source.exchange(source != nullptr ? source : &readTsc, std::memory_order_acq_rel);
}

}  // namespace bex::memory::overflow_clock
