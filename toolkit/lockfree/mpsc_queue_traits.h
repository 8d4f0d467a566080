#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "toolkit/lockfree/mpsc_queue_memory.h"
#include "toolkit/lockfree/mpsc_queue_slab.h"
#include "toolkit/lockfree/mpsc_sequence_word.h"

namespace bex::lockfree {

// How the consumer of an `mpsc_queue` releases an element it is done with: the element's destructor in
// place (a `bex::intrusive_pointer` drops its reference, plain data does nothing). Must not throw.
template <typename T>
struct mpsc_queue_value_traits {
  static void release(T* element) noexcept { std::destroy_at(element); }
};

namespace _mpsc_queue_detail {

// What both kinds of traits share: the block geometry and where blocks come from. `Derived` is the
// traits type itself, which supplies the slot type.
template <typename Derived, typename T, std::uint64_t S, typename ValueTraits>
struct traits_base {
  static_assert(S >= 2 && (S & (S - 1)) == 0, "the slots per block are a power of two");

  using value_type = T;
  using value_traits = ValueTraits;
  using slab = mpsc_queue_slab<Derived>;

  static constexpr std::uint64_t slot_count = S;

  // Header plus slots, before rounding up to whole pages.
  static constexpr std::uint64_t slabByteCount() noexcept {
    return sizeof(slab) + S * sizeof(typename Derived::slot_type);
  }

  // A block with every byte zero: every slot unpublished.
  static slab* allocate() {
    static_assert(sizeof(slab) == 64, "a block header is one 64-byte line");
    static_assert(alignof(typename Derived::slot_type) <= 64, "slots start 64 bytes into a block");
    return static_cast<slab*>(mpsc_queue_memory::allocate(slabByteCount()));
  }

  // Frees a block the way `allocate` obtained it: heap blocks through their raw address, mapped
  // blocks unmapped at their page-rounded length.
  static void deallocate(slab* block) noexcept { mpsc_queue_memory::deallocate(block, slabByteCount()); }
};

// The extra sequence copies an intrusive element may name besides its first word.
template <typename T>
concept has_sequence_copies = requires(T& element) {
  {element.sequenceCopies()};
};

}  // namespace _mpsc_queue_detail

// The usual traits of `mpsc_queue`: T is stored in place after a sequence word, so a slot is
// 8 + sizeof(T) bytes (for T aligned to at most 8 bytes).
//   T: the element type. S: slots per block, a power of two. ValueTraits: the element's release.
//   Flag and N: kept for the traits' shape (false and 1 in every queue); they change nothing.
template <typename T, std::uint64_t S, bool Flag = false, typename ValueTraits = mpsc_queue_value_traits<T>,
          unsigned long N = 1>
struct mpsc_queue_traits
    : _mpsc_queue_detail::traits_base<mpsc_queue_traits<T, S, Flag, ValueTraits, N>, T, S, ValueTraits> {
  struct slot_type {
    mpsc_sequence_word _sequence;
    alignas(T) unsigned char _element[sizeof(T)];
  };

  static void* storage(slot_type& slot) noexcept { return slot._element; }
  static T* element(slot_type& slot) noexcept { return std::launder(reinterpret_cast<T*>(slot._element)); }
  static bool isPublished(slot_type& slot, std::uint64_t sequence) noexcept {
    return slot._sequence.load() == sequence;
  }
  static void publish(slot_type& slot, std::uint64_t sequence) noexcept { slot._sequence.publish(sequence); }
};

// The intrusive traits: the slot is the element itself. T declares an `mpsc_sequence_word _sequence`
// as its first member; an element that keeps further copies of the sequence in later members names
// them through `sequenceCopies()`, returning an array of pointers to those words. Every copy is written
// when the element is published, the first word last, and the element is ready only when every copy
// holds its sequence. Parameters as for `mpsc_queue_traits`.
template <typename T, std::uint64_t S, bool Flag = false, typename ValueTraits = mpsc_queue_value_traits<T>,
          unsigned long N = 1>
struct mpsc_queue_intrusive_traits
    : _mpsc_queue_detail::traits_base<mpsc_queue_intrusive_traits<T, S, Flag, ValueTraits, N>, T, S, ValueTraits> {
  using slot_type = T;

  static void* storage(slot_type& slot) noexcept { return &slot; }
  static T* element(slot_type& slot) noexcept { return std::launder(&slot); }

  static bool isPublished(slot_type& slot, std::uint64_t sequence) noexcept {
    if (slot._sequence.load() != sequence) {
      return false;
    }
    if constexpr (_mpsc_queue_detail::has_sequence_copies<T>) {
      for (const mpsc_sequence_word* copy : slot.sequenceCopies()) {
        if (copy->load() != sequence) {
          return false;
        }
      }
    }
    return true;
  }

  static void publish(slot_type& slot, std::uint64_t sequence) noexcept {
    if constexpr (_mpsc_queue_detail::has_sequence_copies<T>) {
      for (mpsc_sequence_word* copy : slot.sequenceCopies()) {
        copy->publish(sequence);
      }
    }
    slot._sequence.publish(sequence);
  }
};

}  // namespace bex::lockfree
