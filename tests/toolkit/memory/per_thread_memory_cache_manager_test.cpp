#include "toolkit/memory/per_thread_memory_cache_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "tests/toolkit/memory/per_thread_memory_cache_manager_fixture.h"
#include "toolkit/util/cached_thread_id.h"

namespace {

using bex::memory::header_type;
using cache_manager_test::manager_probe;
using cache_manager_test::onNewThread;
using cache_manager_test::takeBlock;

using cache_type = bex::memory::mpsc_memory_cache<cache_manager_test::small_traits<struct manager_test_tag>>;
using manager_type = bex::memory::per_thread_memory_cache_manager<cache_type>;
using probe = manager_probe<cache_type>;

// Installs a thread id source for the cache type while it lives.
class thread_id_source_scope {
 public:
  explicit thread_id_source_scope(manager_type::thread_id_source source) { manager_type::setThreadIdSource(source); }
  ~thread_id_source_scope() { manager_type::setThreadIdSource(nullptr); }
};

void* managerAddress(probe& manager) { return static_cast<manager_type*>(&manager); }

TEST(PerThreadMemoryCacheManagerTest, EachThreadGetsOneCacheOfItsOwn) {
  probe manager;
  cache_type* mine = manager.getCache();
  EXPECT_EQ(manager.getCache(), mine);
  EXPECT_EQ(manager.threadCache(), mine);
  EXPECT_EQ(mine->_manager, managerAddress(manager));
  EXPECT_EQ(mine->_threadId, bex::cachedThreadId());
  EXPECT_TRUE(mine->isActive());

  cache_type* other = onNewThread([&] { return manager.getCache(); });
  EXPECT_NE(other, mine);
  for (cache_type* cache : {mine, other}) {
    EXPECT_TRUE(manager.isRegistered(cache));
    EXPECT_TRUE(manager.isListed(cache));
  }
  EXPECT_EQ(manager.cacheCount(), 2u);
}

TEST(PerThreadMemoryCacheManagerTest, ThreadEndSetsTheCacheAsideAndTheNextGetMakesANewOne) {
  probe manager;
  cache_type* first = manager.getCache();
  manager.threadTerminate();
  EXPECT_EQ(manager.threadCache(), nullptr);
  EXPECT_FALSE(first->isActive());
  EXPECT_FALSE(manager.isRegistered(first));
  EXPECT_TRUE(manager.isSetAside(first));
  EXPECT_TRUE(manager.isListed(first));

  cache_type* second = manager.getCache();
  EXPECT_NE(second, first);
  EXPECT_TRUE(manager.isRegistered(second));
  EXPECT_TRUE(manager.isSetAside(first));
  EXPECT_EQ(manager.reapCount(), 1u);

  manager.reap();
  EXPECT_EQ(manager.reapCount(), 0u);
  EXPECT_EQ(manager.cacheCount(), 1u);
  EXPECT_TRUE(manager.isListed(second));
}

TEST(PerThreadMemoryCacheManagerTest, ASecondThreadEndEmptiesNothingAndTheCacheIsReapedOnce) {
  probe manager;
  cache_type* cache = manager.getCache();
  cache_type::put(takeBlock(cache));  // one block cached on the free list

  manager.threadTerminate(cache->_threadId, bex::memory::owner_identity::current());
  EXPECT_FALSE(cache->isActive());
  EXPECT_EQ(cache->_evictionCount.load(), 1u);
  EXPECT_EQ(cache->_byteCount.load(), 0u);

  manager.threadTerminate();  // the thread's own end finds no entry any more
  EXPECT_EQ(cache->_evictionCount.load(), 1u);
  EXPECT_EQ(manager.reapCount(), 1u);
  EXPECT_EQ(manager.threadCache(), nullptr);

  manager.reap();
  manager.reap();
  EXPECT_EQ(manager.cacheCount(), 0u);
  EXPECT_EQ(manager.reapedStats().getCount, 1u);
  EXPECT_EQ(manager.reapedStats().putCount, 1u);
}

TEST(PerThreadMemoryCacheManagerTest, DeactivationLeavesACacheAloneUnlessItIsTheRegisteredOne) {
  probe manager;
  struct scenario {
    const char* name;
    bool threadHasCache;  // the creating thread also has a registered cache under the same id
  };
  for (const scenario& s : {scenario{"id without entry", false}, scenario{"id naming another cache", true}}) {
    SCOPED_TRACE(s.name);
    struct made {
      cache_type* unregistered = nullptr;
      cache_type* registered = nullptr;
    };
    const made caches = onNewThread([&] {
      made result;
      if (s.threadHasCache) {
        result.registered = manager.getCache();
      }
      result.unregistered = manager.createPrivateCache();
      cache_type::put(takeBlock(result.unregistered));
      return result;
    });
    const std::uint64_t heldBytes = caches.unregistered->_byteCount.load();

    manager.threadMapLock().lock();
    manager.__deactivateCache(caches.unregistered);
    manager.threadMapLock().unlock();

    EXPECT_TRUE(caches.unregistered->isActive());
    EXPECT_EQ(caches.unregistered->_byteCount.load(), heldBytes);
    EXPECT_FALSE(manager.isSetAside(caches.unregistered));
    if (caches.registered != nullptr) {
      EXPECT_TRUE(manager.isRegistered(caches.registered));
      EXPECT_TRUE(caches.registered->isActive());
    }
  }
}

TEST(PerThreadMemoryCacheManagerTest, ACacheWithABlockOutIsReapedOnlyOnceTheBlockIsBack) {
  probe manager;
  cache_type* cache = manager.getCache();
  header_type* kept = takeBlock(cache);
  cache_type::put(takeBlock(cache));
  cache_type::put(takeBlock(cache));  // served from the block just returned: a hit
  manager.threadTerminate();

  manager.reap();
  EXPECT_TRUE(manager.isSetAside(cache));
  EXPECT_TRUE(manager.isListed(cache));
  EXPECT_EQ(manager.reapedStats().getCount, 0u);

  onNewThread([&] {
    cache_type::put(kept);  // freed at once by the returning thread: the cache is inactive
    return 0;
  });
  manager.reap();
  EXPECT_EQ(manager.reapCount(), 0u);
  EXPECT_FALSE(manager.isListed(cache));

  const probe::stats& reaped = manager.reapedStats();
  EXPECT_EQ(reaped.hitCount, 1u);
  EXPECT_EQ(reaped.getCount, 3u);
  EXPECT_EQ(reaped.putCount, 3u);
  EXPECT_EQ(reaped.byteCount, 0u);
  EXPECT_EQ(reaped.allocationCount, 0u);
  EXPECT_EQ(reaped.evictionCount, 0u);
}

TEST(PerThreadMemoryCacheManagerTest, AnIdleReapTakesNoLock) {
  probe manager;
  manager.getCache();
  manager.reapLock().lock();
  auto reaping = std::async(std::launch::async, [&] { manager.reap(); });
  const bool returned = reaping.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  manager.reapLock().unlock();
  reaping.wait();
  EXPECT_TRUE(returned);
}

// The caches of two threads that had one id, each with the owner identity of its thread.
struct owned_cache {
  cache_type* cache = nullptr;
  bex::memory::owner_identity::identity owner = 0;
};

TEST(PerThreadMemoryCacheManagerTest, AReusedThreadIdSetsTheEndedThreadsCacheAside) {
  const thread_id_source_scope reuse(&cache_manager_test::reusedThreadId);
  probe manager;
  auto getOwnCache = [&] { return owned_cache{manager.getCache(), bex::memory::owner_identity::current()}; };
  const auto [ended, endedOwner] = onNewThread(getOwnCache);
  const auto [successor, successorOwner] = onNewThread(getOwnCache);
  EXPECT_EQ(ended->_threadId, successor->_threadId);
  EXPECT_FALSE(ended->isActive());
  EXPECT_TRUE(manager.isSetAside(ended));
  EXPECT_TRUE(manager.isRegistered(successor));
  EXPECT_EQ(manager.threadEntryCount(), 1u);

  // A late deactivation of the old cache must not take the successor's entry.
  manager.threadMapLock().lock();
  manager.__deactivateCache(ended);
  manager.threadMapLock().unlock();
  EXPECT_TRUE(manager.isRegistered(successor));
  EXPECT_TRUE(successor->isActive());

  // Nor may the old thread's end, reported late by id.
  manager.threadTerminate(cache_manager_test::reusedThreadId(), endedOwner);
  EXPECT_TRUE(manager.isRegistered(successor));
  EXPECT_TRUE(successor->isActive());

  manager.threadTerminate(cache_manager_test::reusedThreadId(), successorOwner);
  EXPECT_FALSE(successor->isActive());
  manager.reap();
  EXPECT_EQ(manager.cacheCount(), 0u);
  EXPECT_EQ(manager.threadEntryCount(), 0u);
}

TEST(PerThreadMemoryCacheManagerTest, ANewManagerNeverHandsOutACacheOfADestroyedOne) {
  std::optional<probe> manager;
  manager.emplace();
  cache_type::put(takeBlock(manager->getCache()));
  manager.reset();

  manager.emplace();  // usually at the very same address
  EXPECT_EQ(manager->threadCache(), nullptr);
  cache_type* fresh = manager->getCache();
  EXPECT_EQ(fresh->_manager, managerAddress(*manager));
  EXPECT_TRUE(manager->isRegistered(fresh));
  cache_type::put(takeBlock(fresh));
  manager->threadTerminate();
  EXPECT_TRUE(manager->isSetAside(fresh));
}

TEST(PerThreadMemoryCacheManagerTest, PrivateCachesLiveApartFromTheThreadMapUntilGivenUp) {
  probe manager;
  cache_type* own = manager.getCache();
  cache_type* privateCache = manager.createPrivateCache();
  EXPECT_TRUE(privateCache->isPrivate());
  EXPECT_TRUE(manager.isPrivateListed(privateCache));
  EXPECT_TRUE(manager.isListed(privateCache));
  EXPECT_TRUE(manager.isRegistered(own));
  EXPECT_EQ(manager.threadEntryCount(), 1u);

  std::uint64_t granted = 0;
  header_type* block = header_type::headerOf(privateCache->_getOverflow(100, granted));
  manager.destroyPrivateCache(privateCache);
  manager.destroyPrivateCache(privateCache);  // no longer a private cache: nothing
  EXPECT_FALSE(privateCache->isActive());
  EXPECT_FALSE(manager.isPrivateListed(privateCache));
  EXPECT_TRUE(manager.isSetAside(privateCache));
  EXPECT_TRUE(manager.isRegistered(own));
  EXPECT_TRUE(own->isActive());

  manager.reap();
  EXPECT_TRUE(manager.isListed(privateCache));  // its overflow block is still out
  cache_type::put(block);
  manager.reap();
  EXPECT_FALSE(manager.isListed(privateCache));
  EXPECT_EQ(manager.reapedStats().getCount, 1u);
  EXPECT_EQ(manager.reapedStats().overflowGetCount, 1u);
  EXPECT_EQ(manager.reapedStats().overflowPutCount, 1u);
  EXPECT_EQ(manager.reapedStats().overflowGetByteCount, manager.reapedStats().overflowPutByteCount);
  EXPECT_NE(manager.reapedStats().overflowGetByteCount, 0u);
}

TEST(PerThreadMemoryCacheManagerTest, VisitsReachLiveCachesOrEveryExistingCache) {
  probe manager;
  cache_type* own = manager.getCache();
  cache_type* privateCache = manager.createPrivateCache();
  cache_type* ended = onNewThread([&] {
    cache_type* cache = manager.getCache();
    manager.threadTerminate();
    return cache;
  });

  std::vector<const cache_type*> live;
  manager.forEachLiveCache([&](cache_type& cache) { live.push_back(&cache); });
  EXPECT_EQ(live, (std::vector<const cache_type*>{own, privateCache}));

  std::vector<const cache_type*> existing;
  manager.forEachCache([&](const cache_type& cache) { existing.push_back(&cache); });
  EXPECT_EQ(existing.size(), 3u);
  EXPECT_TRUE(std::is_sorted(existing.begin(), existing.end()));
  EXPECT_NE(std::find(existing.begin(), existing.end(), ended), existing.end());
}

TEST(PerThreadMemoryCacheManagerTest, DestructionFreesLiveDeactivatedAndPrivateCaches) {
  // The leak checker of the address-sanitised build holds this test to account.
  probe manager;
  cache_type::put(takeBlock(manager.getCache()));
  onNewThread([&] {
    cache_type::put(takeBlock(manager.getCache()));
    return 0;
  });
  onNewThread([&] {
    manager.getCache();
    manager.threadTerminate();
    return 0;
  });
  manager.createPrivateCache();
  EXPECT_EQ(manager.cacheCount(), 4u);
}

}  // namespace
