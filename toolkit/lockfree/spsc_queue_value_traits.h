#pragma once

#include <type_traits>

#include "toolkit/util/atomic/atomic.h"

namespace bex::lockfree {

// What an `spsc_queue`'s head id holds. The common policy keeps it for the owner: the queue's own
// operations never change it. `Flag` tells the owner's producer to store 0 into it when it pushes into
// an empty queue. A policy that tracks the head element instead gives `storeHeadId` a body.
template <typename T, typename Id = unsigned long, typename Storage = bex::atomic<unsigned long>, bool Flag = false>
struct spsc_queue_head_id_traits {
  using id_type = Id;
  using storage_type = Storage;
  static constexpr bool flag = Flag;

  // Called by `eraseUpto` with the element that has become the queue's oldest.
  static void storeHeadId(storage_type& /*headId*/, const T& /*head*/) noexcept {}
};

// How an `spsc_queue` releases an element that its consumer erases: the element's destructor, run in
// place (dropping a reference for a counted pointer), and which head id policy the queue uses.
template <typename T, typename HeadIdTraits = spsc_queue_head_id_traits<T>>
struct spsc_queue_value_traits {
  static_assert(std::is_nothrow_destructible_v<T>, "queued elements are released without throwing");

  using head_id_traits = HeadIdTraits;

  static void release(T& element) noexcept { element.~T(); }
};

}  // namespace bex::lockfree
