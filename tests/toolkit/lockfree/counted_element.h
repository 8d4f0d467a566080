#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

namespace bex::lockfree::testing {

// An object shared through `bex::intrusive_pointer` whose releases are counted: a structure that
// releases an element twice, or never, shows in the counts (and a double release under ASan).
struct counted_object {
  explicit counted_object(std::uint64_t id) noexcept : _id(id) {}

  bex::atomic<std::uint32_t> _refs;
  std::uint64_t _id;
};

struct counting_release_policy {
  static inline std::atomic<std::uint64_t> s_releasedCount{0};

  static void release(counted_object* object) noexcept {
    s_releasedCount.fetch_add(1);
    delete object;
  }
};

using counted_pointer =
    bex::intrusive_pointer<counted_object, bex::intrusive_pointer_traits<counted_object, counting_release_policy>>;

// A new object with one reference, held by the returned pointer.
inline counted_pointer makeCounted(std::uint64_t id) { return counted_pointer(new counted_object(id)); }

}  // namespace bex::lockfree::testing
