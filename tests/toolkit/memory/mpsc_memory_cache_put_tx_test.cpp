#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/toolkit/memory/memory_cache_test_traits.h"
#include "toolkit/memory/mpsc_memory_cache.h"
#include "toolkit/util/base/worklist.h"

namespace bex::memory {
namespace {

using testing::byte_out_cache;
using testing::cache_holder;
using testing::client_cache;
using testing::take;

std::vector<header_type*> chainOf(header_type* top) {
  std::vector<header_type*> blocks;
  for (header_type* block = top; block != nullptr; block = block->next) {
    blocks.push_back(block);
  }
  return blocks;
}

TEST(MemoryCachePutTransaction, OwnerReturnsWaitForEndWhileOthersGoAtOnce) {
  cache_holder<client_cache> cache;
  EXPECT_TRUE(cache->start_put_tx());
  EXPECT_FALSE(cache->start_put_tx());

  header_type* a = take(*cache, 100);
  header_type* b = take(*cache, 100);
  header_type* c = take(*cache, 100);
  header_type* remote = take(*cache, 100);
  client_cache::put(a);
  client_cache::put(b);
  EXPECT_EQ(cache->_putStack.load(), nullptr);
  ASSERT_EQ(cache->_putTx.size(), 1u);
  EXPECT_EQ(cache->_lastPutTx, &cache->_putTx[0]);
  EXPECT_EQ(cache->_putTx[0].blocks.count(), 2u);
  EXPECT_EQ(cache->putCount(), 0u) << "chained blocks count as put when the chain is handed over";

  std::thread([remote] { client_cache::put(remote); }).join();
  EXPECT_EQ(cache->_putStack.load(), remote);
  EXPECT_EQ(cache->putCount(), 1u);

  client_cache::put(c);
  cache->end_put_tx();
  EXPECT_EQ(chainOf(cache->_putStack.load()), (std::vector<header_type*>{c, b, a, remote}));
  EXPECT_EQ(cache->_putTx.size(), 0u);
  EXPECT_EQ(cache->_lastPutTx, nullptr);
  EXPECT_EQ(cache->_putTxThread.load(), pthread_t{0});
  EXPECT_EQ(cache->_putCount.load(), 4u) << "one addition of 3 for the chain, 1 for the remote return";
  EXPECT_EQ(cache->_ownerPutCount.load(), 0u);
  EXPECT_EQ(cache->_getCount.load(), 4u);

  // The array stays for the next transaction. The get takes the whole put stack into the free list.
  EXPECT_TRUE(cache->start_put_tx());
  header_type* again = take(*cache, 100);
  EXPECT_EQ(again, c);
  client_cache::put(again);
  EXPECT_EQ(cache->_putTx.size(), 1u);
  cache->end_put_tx();
  EXPECT_EQ(chainOf(cache->_putStack.load()), std::vector<header_type*>{c});
  EXPECT_EQ(chainOf(cache->_freeList.load()), (std::vector<header_type*>{b, a, remote}));
}

TEST(MemoryCachePutTransaction, EndOnAnotherThreadOrWithoutTransactionDoesNothing) {
  cache_holder<client_cache> cache;
  cache->end_put_tx();
  ASSERT_TRUE(cache->start_put_tx());
  client_cache::put(take(*cache, 100));
  std::thread([&cache] { cache->end_put_tx(); }).join();
  EXPECT_NE(cache->_putTxThread.load(), pthread_t{0});
  EXPECT_EQ(cache->_putStack.load(), nullptr);
  cache->end_put_tx();
  EXPECT_NE(cache->_putStack.load(), nullptr);
}

TEST(MemoryCachePutTransaction, UncacheableBlocksBypassTheChain) {
  cache_holder<byte_out_cache> cache;
  ASSERT_TRUE(cache->start_put_tx());
  header_type* huge = take(*cache, 300000);
  std::uint64_t granted = 0;
  header_type* overflow = header_type::headerOf(cache->_getOverflow(100, granted));

  byte_out_cache::put(huge);
  EXPECT_EQ(cache->_evictStack.load(), huge);
  byte_out_cache::put(overflow);
  EXPECT_EQ(cache->_overflow.putBlockCount(), 1u);
  EXPECT_TRUE(cache->_putTx.empty());
  EXPECT_EQ(cache->_putCount.load(), 2u);
  cache->end_put_tx();
  EXPECT_EQ(cache->_putStack.load(), nullptr);
}

TEST(MemoryCachePutTransaction, DeactivationMidTransactionFreesTheChain) {
  // Deactivation empties the chains itself; a cache whose flag went down without emptying has its
  // chain freed by end_put_tx instead of spliced.
  for (const bool clearOnDeactivation : {true, false}) {
    cache_holder<client_cache> cache;
    ASSERT_TRUE(cache->start_put_tx());
    client_cache::put(take(*cache, 100));
    client_cache::put(take(*cache, 1000));
    if (clearOnDeactivation) {
      EXPECT_TRUE(cache->deactivate());
      EXPECT_TRUE(cache->_putTx.empty());
    } else {
      cache->_active.store(0);
    }
    EXPECT_FALSE(cache->isReapable()) << "an open transaction keeps the cache";
    cache->end_put_tx();
    EXPECT_EQ(cache->_putStack.load(), nullptr);
    EXPECT_TRUE(cache->isReapable());
    cache_stats stats;
    cache->getStats(stats);
    EXPECT_EQ(stats.byteCount, 0u) << clearOnDeactivation;
    EXPECT_EQ(stats.evictionCount, 2u) << clearOnDeactivation;
  }
}

TEST(MemoryCachePutTransaction, EntriesKeepTheirChainsWhenTheArrayGrows) {
  using entry = client_cache::put_tx_data;
  std::vector<header_type> headers(40);
  bex::worklist<entry> entries;
  std::vector<std::vector<header_type*>> expected;
  for (int e = 0; e < 10; ++e) {
    entry& added = entries.emplace_back(reinterpret_cast<client_cache*>(static_cast<std::uintptr_t>(128 * (e + 1))));
    std::vector<header_type*> pushed;
    for (int i = 0; i < 4; ++i) {
      header_type* block = &headers[e * 4 + i];
      added.blocks.push_back(block);
      pushed.insert(pushed.begin(), block);
    }
    expected.push_back(pushed);
  }
  ASSERT_GE(entries.capacity(), 16u);
  for (int e = 0; e < 10; ++e) {
    EXPECT_EQ(entries[e].cache, reinterpret_cast<client_cache*>(static_cast<std::uintptr_t>(128 * (e + 1))));
    EXPECT_EQ(entries[e].blocks.count(), 4u);
    EXPECT_EQ(entries[e].blocks.bottom(), expected[e].back());
    EXPECT_EQ(chainOf(entries[e].blocks.top()), expected[e]);
  }
  std::vector<header_type*> drained;
  entries[3].drainChain([&drained](header_type* block) { drained.push_back(block); });
  EXPECT_EQ(drained, expected[3]);
  EXPECT_EQ(entries[3].blocks.count(), 0u);
  EXPECT_EQ(entries[3].blocks.top(), nullptr);
  EXPECT_EQ(entries[3].blocks.bottom(), nullptr);
}

}  // namespace
}  // namespace bex::memory
