// The ten typed caches: the sizes they grant, which returns they keep, the 16-byte allowance of the two
// byte-buffer kinds, and returns from threads that never took a block.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "memory_cache_manager_fixture.h"

namespace memory_cache_manager_test {
namespace {

using get_function = void* (*)(std::uint64_t, std::uint64_t&);
using put_function = void (*)(void*);
using evictions_function = std::uint64_t (*)();

// The calling thread's eviction count in the named cache `Member`.
template <auto Member>
std::uint64_t evictionsOf() {
  return (impl().*Member).threadCache()->_evictionCount.load();
}

struct kind_row {
  const char* name;
  get_function get;
  put_function put;
  evictions_function evictions;
  std::uint64_t smallestGranted;  // what a request of 0 receives
  std::uint64_t largestKept;      // the largest request whose block a put keeps
};

template <typename Kind, auto Member>
kind_row row(const char* name, std::uint64_t smallestGranted, std::uint64_t largestKept) {
  return {name, &Kind::get, &Kind::put, &evictionsOf<Member>, smallestGranted, largestKept};
}

using M = zarn_memory_cache_manager;
using I = manager_impl;

const kind_row kKinds[] = {
    row<M::byte_in_buffer_cache, &I::_byteInBufferCache>("byte in", 960, 262064),
    row<M::generic_byte_buffer_cache, &I::_genericByteBufferCache>("generic byte", 960, 4016),
    row<M::client_cache, &I::_clientCache>("client", 448, 4032),
    row<M::client_session_cache, &I::_clientSessionCache>("client session", 1472, 4032),
    row<M::client_entitlement_cache, &I::_clientEntitlementCache>("client entitlement", 448, 16320),
    row<M::client_status_cache, &I::_clientStatusCache>("client status", 448, 4032),
    row<M::xpath_value_data_buffer_cache, &I::_xpathValueDataBufferCache>("xpath value data buffer", 192, 1984),
    row<M::xpath_value_set_cache, &I::_xpathValueSetCache>("xpath value set", 16320, 131008),
    row<M::query_context_cache, &I::_queryContextCache>("query context", 960, 4032),
    row<M::subscription_cache, &I::_subscriptionCache>("subscription", 448, 960),
};

TEST_F(MemoryCacheManagerTest, EachKindGrantsItsSmallestBlockAndKeepsUpToItsLimit) {
  for (const kind_row& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::uint64_t granted = 0;
    void* block = kind.get(0, granted);
    EXPECT_EQ(granted, kind.smallestGranted);
    kind.put(block);

    // Counted after each get, which may itself evict a cached block too small for it.
    block = kind.get(kind.largestKept, granted);
    EXPECT_GE(granted, kind.largestKept);
    std::uint64_t evictions = kind.evictions();
    kind.put(block);
    EXPECT_EQ(kind.evictions(), evictions) << "the largest kept request was evicted";

    block = kind.get(kind.largestKept + 1, granted);
    EXPECT_GE(granted, kind.largestKept + 1);
    evictions = kind.evictions();
    kind.put(block);
    EXPECT_EQ(kind.evictions(), evictions + 1) << "one byte more was kept";
  }
}

TEST_F(MemoryCacheManagerTest, ByteBufferKindsAddSixteenBytesToEachRequest) {
  struct case_row {
    get_function get;
    put_function put;
    std::uint64_t request;
    std::uint64_t granted;
  };
  const case_row cases[] = {
      {&M::byte_in_buffer_cache::get, &M::byte_in_buffer_cache::put, 944, 960},
      {&M::byte_in_buffer_cache::get, &M::byte_in_buffer_cache::put, 945, 1984},
      {&M::generic_byte_buffer_cache::get, &M::generic_byte_buffer_cache::put, 944, 960},
      {&M::generic_byte_buffer_cache::get, &M::generic_byte_buffer_cache::put, 945, 1984},
      {&M::client_cache::get, &M::client_cache::put, 448, 448},
      {&M::client_cache::get, &M::client_cache::put, 449, 576},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.request);
    std::uint64_t granted = 0;
    void* block = c.get(c.request, granted);
    EXPECT_EQ(granted, c.granted);
    std::memset(block, 0xA5, granted);  // the whole granted size is the caller's (ASan checks)
    c.put(block);
  }
}

TEST_F(MemoryCacheManagerTest, ABlockComesBackToTheThreadThatTookIt) {
  std::uint64_t granted = 0;
  void* first = M::client_cache::get(1000, granted);
  onNewThread([first] { M::client_cache::put(first); });
  EXPECT_EQ(impl()._clientCache.threadCache()->_putCount.load(), 1U);
  void* second = M::client_cache::get(1000, granted);
  EXPECT_EQ(second, first);
  M::client_cache::put(second);
  EXPECT_EQ(statsOf(4).hitCount, 1U);
}

TEST_F(MemoryCacheManagerTest, APutOfNullDoesNothing) {
  M::client_cache::put(nullptr);
  M::byte_in_buffer_cache::put(nullptr);
  EXPECT_EQ(impl()._clientCache.threadCache(), nullptr);
  EXPECT_EQ(statsOf(4).getCount, 0U);
}

TEST_F(MemoryCacheManagerTest, APutFromAThreadWithoutCachesMakesNone) {
  std::uint64_t granted = 0;
  void* block = M::query_context_cache::get(10, granted);
  bool madeCache = true;
  onNewThread([&] {
    M::query_context_cache::put(block);
    madeCache = impl()._queryContextCache.threadCache() != nullptr;
  });
  EXPECT_FALSE(madeCache);
}

}  // namespace
}  // namespace memory_cache_manager_test
