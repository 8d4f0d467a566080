#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/lockfree/mpmc_hash_map_constants.h"

namespace zarn {

// Process-wide keys under which every thread keeps its own pointer (a per-thread cache or context), far
// more of them than the operating system's thread-specific keys allow, with a lookup of two loads and a
// compare.
//
// Fast keys 0..65535 index a per-thread slot array and are reused after deletion; a per-key generation
// hides the values left from an earlier use of the number. Slow keys from 65536 up live in a per-thread
// hash table and are never reused. `kNoKey` is no key at all. Values are opaque: whoever stores a pointer
// owns what it points to.
//
// Calling pattern: the engine calls `init` first; a component creates its keys in its own init and
// deletes them in its terminate; a thread calls `get(key)` and, on null, builds its object and calls
// `set(key, object)`. A thread's storage is released when the thread ends or by `terminate`. No thread may
// use a key while `terminate` runs or after it, except the thread that called `terminate` once it (or
// someone) has called `init` again.
class zarn_thread_tsd {
 public:
  struct key_slow_table {
    struct unique {};
  };
  using slow_table = bex::lockfree::mpmc_hash_map<
      unsigned long, unsigned long, key_slow_table::unique,
      bex::lockfree::mpmc_hash_map_constants<64ul, 2ul, 8388608ul, 0ul, true, false, false, false>>;

  // One fast slot: the value is current only while the generation equals the key's generation.
  struct slot {
    void* value;
    std::uint64_t generation;
  };

  static constexpr std::uint64_t kFastKeyCount = 65536;
  static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};

  // A thread's fast slots, then its slow table or null.
  struct slot_array {
    slot slots[kFastKeyCount];
    slow_table* slowTable;
  };

  // Creates the process-wide state once; concurrent callers wait until it is ready.
  static void init();
  // Releases the state and every registered thread's slot array and slow table; waits for thread-exit
  // releases already under way. The calling thread may use the component again after a new `init`.
  static void terminate();

  // A new key; 0 when the component is not initialised.
  static std::uint64_t create_key();
  // Retires a key: every thread's value for a fast key becomes invisible; a slow key's value is removed
  // from the calling thread's table only (other threads drop theirs when they end).
  static void delete_key(std::uint64_t key);

  // The calling thread's value for `key`, or null.
  static void* get(std::uint64_t key) noexcept {
    if (key < kFastKeyCount) {
      const slot_array* keys = _pKeys;
      if (keys != nullptr) {
        const slot& s = keys->slots[key];
        if (s.generation == _pSeq.load(std::memory_order_relaxed)[key].load(std::memory_order_relaxed)) {
          return s.value;
        }
      }
    } else if (key == kNoKey) {
      return nullptr;
    }
    return get_slow(key);
  }

  // The part of `get` off the fast path: creates the thread's slot array or slow table on first use, and
  // the process-wide state if there is none.
  static void* get_slow(std::uint64_t key);

  // Stores the calling thread's value for `key`. Kept only when the thread has storage of the key's kind,
  // which a `get` of such a key before gives it.
  static void set(std::uint64_t key, const void* value);

  // The thread-exit destructor of the component's key, called by the thread library with the ending
  // thread's slot array: unregisters and frees it with its slow table. Does nothing when the component is
  // not running or the array is not registered.
  static void on_thread_exit(void* array) noexcept;

  // For tests and diagnostics: whether `array` is registered, and how many arrays are.
  static bool is_registered(const void* array);
  static std::uint64_t registered_count();
  // The state of the component's holder: 0 none, 1 being created, 2 ready, 3 being destroyed.
  static std::int64_t state() noexcept;

  // The calling thread's slot array and slow table; null until first used.
  static inline constinit thread_local slot_array* _pKeys = nullptr;
  static inline constinit thread_local slow_table* _pSlowTable = nullptr;
  // The generations of the fast keys, in the process-wide state; null while there is none.
  static inline constinit std::atomic<std::atomic<std::uint64_t>*> _pSeq{nullptr};
};

}  // namespace zarn
