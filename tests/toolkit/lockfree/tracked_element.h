#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// An element whose copies are counted per id, so that a test can tell that a container released every
// element it held exactly once: after the container is gone every id's count is back to zero, and a
// release too many drives some count negative (remembered in `overReleased`).
class tracked_element {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t(0);

  // Counts for ids 0 .. capacity-1; a fresh table for each test.
  static void reset(std::uint64_t capacity) {
    s_live = std::make_unique<std::atomic<std::int64_t>[]>(capacity);
    s_capacity = capacity;
    s_overReleased = false;
  }
  static std::int64_t live(std::uint64_t id) { return s_live[id].load(); }
  static bool allReleased() {
    for (std::uint64_t id = 0; id < s_capacity; ++id) {
      if (s_live[id].load() != 0) {
        return false;
      }
    }
    return true;
  }
  static bool overReleased() { return s_overReleased.load(); }

  tracked_element() noexcept = default;
  explicit tracked_element(std::uint64_t id) noexcept : _id(id) { take(); }
  tracked_element(const tracked_element& other) noexcept : _id(other._id) { take(); }
  tracked_element(tracked_element&& other) noexcept : _id(std::exchange(other._id, kNone)) {}
  tracked_element& operator=(const tracked_element& other) noexcept {
    if (this != &other) {
      drop();
      _id = other._id;
      take();
    }
    return *this;
  }
  tracked_element& operator=(tracked_element&& other) noexcept {
    if (this != &other) {
      drop();
      _id = std::exchange(other._id, kNone);
    }
    return *this;
  }
  ~tracked_element() { drop(); }

  std::uint64_t id() const noexcept { return _id; }

 private:
  void take() noexcept {
    if (_id != kNone) {
      s_live[_id].fetch_add(1);
    }
  }
  void drop() noexcept {
    if (_id != kNone && s_live[_id].fetch_sub(1) <= 0) {
      s_overReleased = true;
    }
    _id = kNone;
  }

  std::uint64_t _id = kNone;

  static inline std::unique_ptr<std::atomic<std::int64_t>[]> s_live;
  static inline std::uint64_t s_capacity = 0;
  static inline std::atomic<bool> s_overReleased{false};
};
