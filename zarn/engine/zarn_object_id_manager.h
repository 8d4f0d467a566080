#pragma once

#include <atomic>
#include <cstdint>

namespace zarn {

// Hands out object ids: 64-bit numbers, unique and increasing for the life of the process, that clients,
// subscriptions and paginated topic stores take when they are created. The ids are valid between `init`
// and `terminate`; `getNext` is one atomic addition and safe from any number of threads.
class zarn_object_id_manager {
 public:
  // Creates the counter (starting at 1) once; concurrent callers wait for the one that creates it.
  static void init();
  // Frees the counter; `getNext` may not be called again before the next `init`.
  static void terminate();
  // Makes `id` the next id handed out, so that ids continue across restarts. Call it before ids are taken
  // concurrently.
  static void setInitialObjectId(unsigned long id);
  static std::uint64_t getNext() noexcept { return g_pNextObjectId.load(std::memory_order_acquire)->fetch_add(1); }

 private:
  static inline std::atomic<std::atomic<std::uint64_t>*> g_pNextObjectId{nullptr};
};

}  // namespace zarn
