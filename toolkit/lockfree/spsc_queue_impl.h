#pragma once

#include <atomic>
#include <cstdint>

namespace bex::lockfree {

// How an `spsc_queue`'s consumer adds to its released count, which the producer and observers read.
// (The free-slab count has two writers, the consumer that keeps a slab and the producer that takes it
// back, so it is always changed with locked instructions.)

// A locked add.
struct spsc_queue_atomic_impl {
  static void add(std::atomic<std::uint64_t>& counter, std::uint64_t value) noexcept { counter.fetch_add(value); }
};

// A plain load and store, enough for the count's single writer; readers still see whole values.
struct spsc_queue_non_atomic_impl {
  static void add(std::atomic<std::uint64_t>& counter, std::uint64_t value) noexcept {
    counter.store(counter.load(std::memory_order_relaxed) + value, std::memory_order_release);
  }
};

}  // namespace bex::lockfree
