#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/zarn_string.h"

// Where an `mpmc_hash_map` whose keys or values hold references keeps what it removed until no reader can
// still be copying it. Include the map's header instead.
namespace bex::lockfree::_mpmc_hash_map_detail {

// Bytes of memory that a key or value keeps from being freed: a string's block, an intrusive pointer's
// object, both halves of a pair, the object itself for other counting types; nothing for plain words.
template <typename T>
std::uint64_t retainedBytes(const T& /*value*/) noexcept {
  return std::is_trivially_copyable_v<T> ? 0 : sizeof(T);
}

inline std::uint64_t retainedBytes(const zarn::zarn_string& text) noexcept {
  return text.capacity() != 0 ? sizeof(zarn::zarn_string_impl) + text.capacity() : 0;
}

template <typename T, typename Traits>
std::uint64_t retainedBytes(const intrusive_pointer<T, Traits>& pointer) noexcept {
  return pointer ? sizeof(T) : 0;
}

template <typename First, typename Second>
std::uint64_t retainedBytes(const std::pair<First, Second>& pair) noexcept {
  return retainedBytes(pair.first) + retainedBytes(pair.second);
}

// The keys and values that one thread removed from the maps of one type (erase, a replacing update),
// which readers inside those maps may still be copying. Each waits here, with the map it left, until the
// list holds `Limits::retire_count_limit` entries or keeps `Limits::retire_byte_limit` bytes from being
// freed; the thread then waits one grace period of `Tracker` for every map of the batch and releases it,
// oldest first. So a removal costs no wait of its own, and the thread waits once per batch.
//
// Each thread has its own list per map type (`local`), touched by that thread only. What it still holds
// is released the same way whenever its owner asks (a map's destruction or `drop`) and when the thread
// ends. The list itself is never destroyed: a removal that reaches it later in the thread's teardown (a
// release of another type's list may remove entries from a map of this type) is released at once, so
// none is left behind. As for every release of a map's keys and values, the releases must not call into
// maps of the same type.
template <typename Tracker, typename KeyImage, typename ValueImage, typename Limits>
class retire_list {
 public:
  // The calling thread's list.
  static retire_list& local() noexcept { return _local; }

  // Takes over the references of a value removed from map `instance`, and of its key when `key` is not
  // null; releases the batch when the list then passes a bound.
  void retire(std::uintptr_t instance, const KeyImage* key, const ValueImage& value) noexcept {
    if (_entries == nullptr) {
      _entries = static_cast<entry*>(bex::allocate(Limits::retire_count_limit * sizeof(entry)));
      if (!_ended) {
        _watchThreadEnd();
      }
    }
    entry& added = _entries[_count++];
    added.instance = instance;
    added.hasKey = key != nullptr;
    added.value = value;
    _bytes += retainedBytes(value.object());
    if (key != nullptr) {
      added.key = *key;
      _bytes += retainedBytes(key->object());
    }
    if (_count >= Limits::retire_count_limit || _bytes >= Limits::retire_byte_limit || _ended) {
      release();
    }
  }

  // Waits until no thread is still inside an operation it was in, on any map the batch left, and then
  // releases the batch in the order of removal.
  void release() noexcept {
    for (std::uint64_t i = 0; i < _count; ++i) {
      if (!_earlierFrom(i)) {
        Tracker::wait(_entries[i].instance);
      }
    }
    for (std::uint64_t i = 0; i < _count; ++i) {
      _entries[i].value.destroy();
      if (_entries[i].hasKey) {
        _entries[i].key.destroy();
      }
    }
    _count = 0;
    _bytes = 0;
    if (_ended) {
      bex::deallocate(std::exchange(_entries, nullptr));
    }
  }

 private:
  struct entry {
    std::uintptr_t instance;
    bool hasKey;
    KeyImage key;
    ValueImage value;
  };

  // A thread-local object whose destructor, run when its thread ends, releases the thread's list.
  struct thread_end {
    ~thread_end() {
      _local._ended = true;
      _local.release();
    }
  };

  // Whether an entry before `i` left the same map, whose grace period then covers entry `i` too.
  bool _earlierFrom(std::uint64_t i) const noexcept {
    for (std::uint64_t j = 0; j < i; ++j) {
      if (_entries[j].instance == _entries[i].instance) {
        return true;
      }
    }
    return false;
  }

  // Has the thread's `thread_end` destroyed at the thread's end: its first use registers it.
  static void _watchThreadEnd() noexcept { [[maybe_unused]] const thread_end& watching = _threadEnd; }

  entry* _entries = nullptr;  // room for the count limit, made at the first removal
  std::uint64_t _count = 0;
  std::uint64_t _bytes = 0;
  bool _ended = false;  // the thread's end has released the list: later removals go at once

  static inline thread_local constinit retire_list _local{};
  static inline thread_local constinit thread_end _threadEnd{};
};

}  // namespace bex::lockfree::_mpmc_hash_map_detail
