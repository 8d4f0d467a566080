#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// A bounded single-producer single-consumer ring of block addresses, through which the allocator
// benchmarks hand blocks from the thread that takes them to the thread that returns them. It costs two
// uncontended cache-line transfers per block, the least a cross-thread handoff can cost.
template <std::uint64_t Capacity>
class block_ring {
 public:
  // False when the ring is full.
  bool try_push(void* block) noexcept {
    const std::uint64_t tail = _tail.load(std::memory_order_relaxed);
    if (tail - _head.load(std::memory_order_acquire) == Capacity) {
      return false;
    }
    _slots[tail % Capacity] = block;
    _tail.store(tail + 1, std::memory_order_release);
    return true;
  }

  // The oldest block, or null when the ring is empty.
  void* pop() noexcept {
    const std::uint64_t head = _head.load(std::memory_order_relaxed);
    if (head == _tail.load(std::memory_order_acquire)) {
      return nullptr;
    }
    void* block = _slots[head % Capacity];
    _head.store(head + 1, std::memory_order_release);
    return block;
  }

 private:
  std::array<void*, Capacity> _slots{};
  alignas(64) std::atomic<std::uint64_t> _head{0};
  alignas(64) std::atomic<std::uint64_t> _tail{0};
};
