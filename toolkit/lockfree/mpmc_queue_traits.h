#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace bex::lockfree {

// How an `mpmc_queue` element enters its slot and leaves it: by the element type's own move
// construction and move assignment.
//
// A push has already taken its ticket when it constructs the element, and a ticket that is never
// published stalls its lane for good, so entering and leaving must not throw.
template <typename T>
struct mpmc_queue_value_traits {
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T> &&
                    std::is_nothrow_destructible_v<T>,
                "queue elements must move and die without throwing");

  // Moves `value` into the raw memory of a slot.
  static void construct(void* slot, T&& value) noexcept { ::new (slot) T(std::move(value)); }

  // Moves the element of a slot into `out` (releasing what `out` held) and destroys the moved-from
  // element left behind, so the slot holds nothing again.
  static void moveOut(T& slot, T& out) noexcept {
    out = std::move(slot);
    slot.~T();
  }
};

// Everything that makes one kind of `mpmc_queue`.
//   T:  the element type, held by value, one per slot of exactly sizeof(T) bytes.
//   S:  slots per block, a power of two.
//   L:  lanes, a power of two; ticket t lives in lane t % L.
//   F1, F2: reserved; no behaviour of the queue depends on them.
//   V:  the value traits (`mpmc_queue_value_traits` or an owner's with the same members).
template <typename T, std::uint64_t S, std::uint64_t L, bool F1, bool F2, typename V = mpmc_queue_value_traits<T>>
struct mpmc_queue_traits {
  static_assert(S != 0 && (S & (S - 1)) == 0, "slots per block must be a power of two");
  static_assert(L != 0 && (L & (L - 1)) == 0, "lanes must be a power of two");
  static_assert(alignof(T) <= 128, "slots begin 128 bytes into the block");

  using value_type = T;
  using value_traits = V;

  static constexpr std::uint64_t slots = S;
  static constexpr std::uint64_t lanes = L;
  static constexpr bool flag1 = F1;
  static constexpr bool flag2 = F2;

  static constexpr std::uint64_t block_header_byte_count = 128;
  static constexpr std::uint64_t block_byte_count = block_header_byte_count + S * sizeof(T);

  // Blocks above this size are anonymous mappings of whole pages, smaller ones 128-byte aligned heap
  // blocks, so that a large block never sits in the heap and a small one never costs whole pages.
  static constexpr std::uint64_t heap_block_limit = 32768;
  static constexpr bool mapped = block_byte_count > heap_block_limit;
};

}  // namespace bex::lockfree
