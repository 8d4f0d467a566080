#pragma once

#include <cstdint>

#include "toolkit/memory/mpsc_memory_cache.h"

namespace bex::memory::testing {

// Traits with the numbers of three of the server's caches, each with a tag of its own.
template <typename Unique, std::uint64_t Minimum, std::uint64_t KeepLimit, std::uint64_t Granularity,
          std::uint64_t Flags>
struct cache_traits {
  using unique = Unique;
  static constexpr std::uint64_t minimum = Minimum;
  static constexpr std::uint64_t keepLimit = KeepLimit;
  static constexpr std::uint64_t granularity = Granularity;
  static constexpr std::uint64_t flags = Flags;
};

struct client_unique {};
struct byte_in_unique {};
struct byte_out_unique {};

using client_traits = cache_traits<client_unique, 512, 4096, 128, 0>;
using byte_in_traits = cache_traits<byte_in_unique, 1024, 262144, 1024, 1>;
using byte_out_traits = cache_traits<byte_out_unique, 1536, 262144, 128, 3>;

using client_cache = mpsc_memory_cache<client_traits>;
using byte_in_cache = mpsc_memory_cache<byte_in_traits>;
using byte_out_cache = mpsc_memory_cache<byte_out_traits>;

// A cache in a 128-byte aligned block, as the per-thread manager makes one; destroyed with the holder.
template <typename Cache>
class cache_holder {
 public:
  cache_holder() : _cache(::new (bex::memory::aligned::allocate(sizeof(Cache))) Cache(nullptr, 1234, "tester")) {}
  ~cache_holder() {
    _cache->~Cache();
    bex::memory::aligned::deallocate(_cache);
  }
  cache_holder(const cache_holder&) = delete;
  cache_holder& operator=(const cache_holder&) = delete;

  Cache& operator*() const noexcept { return *_cache; }
  Cache* operator->() const noexcept { return _cache; }
  Cache* get() const noexcept { return _cache; }

 private:
  Cache* _cache;
};

// Takes a block through `_get` and returns its header.
template <typename Cache>
header_type* take(Cache& cache, std::uint64_t size, bool allowOverflow = false) {
  std::uint64_t granted = 0;
  bool overflow = false;
  return header_type::headerOf(cache._get(size, allowOverflow, granted, overflow));
}

}  // namespace bex::memory::testing
