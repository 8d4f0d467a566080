#pragma once

#include <atomic>
#include <cstdint>

namespace bex::lockfree {

// The word through which a producer publishes one slot of a multi-producer queue: position + 1 once the
// slot holds the published element of that position, 0 while it was never filled.
//
// A producer stores the element first and the sequence after it (release); the consumer reads the
// sequence (acquire) before it touches the element. A released slot keeps its old sequence: positions
// only grow, so an old value never matches the position a slot is filled for next. Elements of the
// intrusive queues carry this word themselves, as their first member; a new element starts unpublished
// (0), and a copy carries the value along, since the producer overwrites it when it publishes. The
// consumer may read the word while its element is being constructed, so even its initialisation is an
// atomic store.
class mpsc_sequence_word {
 public:
  mpsc_sequence_word() noexcept { _store(0); }
  mpsc_sequence_word(const mpsc_sequence_word& other) noexcept { _store(other.load()); }
  mpsc_sequence_word& operator=(const mpsc_sequence_word& other) noexcept {
    _store(other.load());
    return *this;
  }

  std::uint64_t load() const noexcept { return std::atomic_ref<std::uint64_t>(_value).load(std::memory_order_acquire); }
  void publish(std::uint64_t sequence) noexcept {
    std::atomic_ref<std::uint64_t>(_value).store(sequence, std::memory_order_release);
  }

 private:
  void _store(std::uint64_t value) noexcept {
    std::atomic_ref<std::uint64_t>(_value).store(value, std::memory_order_relaxed);
  }

  alignas(std::atomic_ref<std::uint64_t>::required_alignment) mutable std::uint64_t _value;
};

}  // namespace bex::lockfree
