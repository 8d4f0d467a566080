#pragma once

#include <cstdint>

#include "toolkit/lockfree/spsc_queue_allocator.h"
#include "toolkit/lockfree/spsc_queue_constants.h"
#include "toolkit/lockfree/spsc_queue_impl.h"
#include "toolkit/lockfree/spsc_queue_slab.h"
#include "toolkit/lockfree/spsc_queue_value_traits.h"
#include "toolkit/util/system/system.h"

namespace bex::lockfree {

// Everything that makes one kind of `spsc_queue`: the element type, the geometry
// (`spsc_queue_constants`), how elements are released, where slabs come from and how the released
// count is updated.
template <typename T, typename Constants, typename ValueTraits = spsc_queue_value_traits<T>,
          typename Allocator = spsc_queue_allocator, typename Impl = spsc_queue_atomic_impl>
struct spsc_queue_traits {
  using value_type = T;
  using constants = Constants;
  using value_traits = ValueTraits;
  using allocator_type = Allocator;
  using impl = Impl;
  using slab = spsc_queue_slab<T>;

  static constexpr std::uint64_t slots = Constants::slots;
  static constexpr std::uint64_t keep = Constants::keep;
  static constexpr std::uint64_t threshold = Constants::threshold;

  // The header and every slot.
  static constexpr std::uint64_t slab_exact_byte_count = slab::header_byte_count + slots * sizeof(T);
  // Whether the default allocator maps slabs rather than taking them from the heap.
  static constexpr bool mapped = slab_exact_byte_count > threshold;

  // The size of one mapped slab: the exact size rounded up to whole pages.
  static std::uint64_t slab_byte_count() noexcept {
    const std::uint64_t mask = system::pageMask();
    return (slab_exact_byte_count + mask) & ~mask;
  }
};

}  // namespace bex::lockfree
