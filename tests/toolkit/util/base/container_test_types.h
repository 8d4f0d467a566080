#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

namespace bex::test {

// An element that counts its constructions and destructions and notices being used or destroyed when it
// is not a live object (a never-built slot, or one destroyed twice).
struct counted {
  static constexpr std::uint64_t kAlive = 0xA11CE0FFEE15A11EULL;
  static constexpr std::uint64_t kDead = 0xDEADDEADDEADDEADULL;

  static inline long live = 0;
  static inline long built = 0;
  static inline long defaultBuilt = 0;
  static inline long faults = 0;

  static void reset() { live = built = defaultBuilt = faults = 0; }

  counted() noexcept : value(0) {
    _born();
    ++defaultBuilt;
  }
  counted(long v) noexcept : value(v) { _born(); }  // NOLINT: implicit, for tables of values
  counted(const counted& other) noexcept : value(other.value) {
    other._check();
    _born();
  }
  counted(counted&& other) noexcept : value(other.value) {
    other._check();
    _born();
  }
  ~counted() {
    _check();
    _magic = kDead;
    --live;
  }
  counted& operator=(const counted& other) noexcept {
    _check();
    other._check();
    value = other.value;
    return *this;
  }
  counted& operator=(counted&& other) noexcept { return *this = static_cast<const counted&>(other); }

  friend bool operator==(const counted& a, const counted& b) noexcept { return a.value == b.value; }

  long value;

 private:
  void _born() noexcept {
    _magic = kAlive;
    ++live;
    ++built;
  }
  void _check() const noexcept {
    if (_magic != kAlive) {
      ++faults;
    }
  }

  std::uint64_t _magic = 0;
};

// An object shared through intrusive_pointer whose last release is recorded instead of freeing it, so
// tests can read its count afterwards. The objects live in a pool that the test owns.
struct tracked {
  bex::atomic<unsigned long> _refs;
  int id = 0;
  bex::atomic<unsigned long> releases;

  unsigned long refs() const { return _refs.load(); }
};

struct recording_release_policy {
  static void release(tracked* object) noexcept { object->releases.increment(); }
};

using tracked_pointer =
    bex::intrusive_pointer<tracked, bex::intrusive_pointer_traits<tracked, recording_release_policy>>;

class tracked_pool {
 public:
  tracked* make(int id) {
    tracked& object = _objects.emplace_back();
    object.id = id;
    return &object;
  }

  // `count` new objects with the ids 0 to count - 1.
  std::vector<tracked*> makeMany(int count) {
    std::vector<tracked*> objects;
    for (int i = 0; i < count; ++i) {
      objects.push_back(make(i));
    }
    return objects;
  }

 private:
  std::deque<tracked> _objects;
};

// Every object holds `refs` references; the first that does not fails the test, `when` naming the moment.
inline void expectRefs(const std::vector<tracked*>& objects, unsigned long refs, const char* when = "") {
  for (const tracked* object : objects) {
    if (object->refs() != refs) {
      ADD_FAILURE() << when << " object " << object->id << " holds " << object->refs() << " references, not " << refs;
      return;
    }
  }
}

// A hash map or set whose table the test reads: buckets and segments, which the containers keep to
// themselves.
template <typename Container>
struct inspected : Container {
  std::uint32_t state(std::uint64_t bucket) const { return this->_pTable->_pBucket[bucket]._state; }
  auto& bucket(std::uint64_t index) { return this->_pTable->_pBucket[index]; }
  auto& segment(std::uint64_t index) { return this->_pTable->_pSegment[index]; }
  std::uint64_t segments() const { return this->_pTable->_segmentCount; }
};

}  // namespace bex::test
