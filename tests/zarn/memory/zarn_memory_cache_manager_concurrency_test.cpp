// Threads take blocks and records, give them back on other threads and end, while one thread reaps and
// another reads statistics and reports. Run under ThreadSanitizer and AddressSanitizer.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "memory_cache_manager_fixture.h"
#include "toolkit/logger/capture_sink.h"
#include "toolkit/memory/owner_identity.h"
#include "toolkit/util/system/system.h"

namespace memory_cache_manager_test {
namespace {

using M = zarn_memory_cache_manager;

enum class kind { client, byte_in, direct_buffer, sow_delete };

// Blocks in flight between threads; whoever pops one gives it back.
class exchange {
 public:
  void push(kind k, void* block) {
    std::lock_guard<std::mutex> guard(_lock);
    _blocks.emplace_back(k, block);
  }
  bool pop(std::pair<kind, void*>& out) {
    std::lock_guard<std::mutex> guard(_lock);
    if (_blocks.empty()) return false;
    out = _blocks.back();
    _blocks.pop_back();
    return true;
  }

 private:
  std::mutex _lock;
  std::vector<std::pair<kind, void*>> _blocks;
};

void giveBack(const std::pair<kind, void*>& block) {
  switch (block.first) {
    case kind::client:
      M::client_cache::put(block.second);
      break;
    case kind::byte_in:
      M::byte_in_buffer_cache::put(block.second);
      break;
    case kind::direct_buffer:
      impl()._directBufferAllocator.deallocate(block.second);
      break;
    case kind::sow_delete:
      impl()._sowDeleteAllocator.deallocate(block.second);
      break;
  }
}

// How another thread names an ended worker: its kernel id and its owner identity.
struct ended_worker {
  pid_t tid = 0;
  bex::memory::owner_identity::identity owner = 0;
};

// One short-lived worker: takes blocks of every kind, hands half to others, gives back what others handed
// over, then ends its caches itself or leaves that to another thread, which learns of it from `ended`.
void work(exchange& blocks, std::uint64_t seed, std::atomic<std::uint64_t>& clientGets, ended_worker& ended) {
  std::uint64_t granted = 0;
  for (std::uint64_t i = 0; i < 400; ++i) {
    const std::uint64_t size = (seed * 7919 + i * 104729) % 6000;
    std::pair<kind, void*> taken[] = {
        {kind::client, M::client_cache::get(size, granted)},
        {kind::byte_in, M::byte_in_buffer_cache::get(size, granted)},
        {kind::direct_buffer, impl()._directBufferAllocator.allocate()},
        {kind::sow_delete, impl()._sowDeleteAllocator.allocate(size)},
    };
    clientGets.fetch_add(1, std::memory_order_relaxed);
    for (const auto& block : taken) {
      if ((i + seed) % 2 == 0) {
        blocks.push(block.first, block.second);
      } else {
        giveBack(block);
      }
    }
    std::pair<kind, void*> other;
    for (int n = 0; n < 4 && blocks.pop(other); ++n) giveBack(other);
  }
  ended = {bex::system::threadId(), bex::memory::owner_identity::current()};
  if (seed % 2 == 0) {
    M::threadTerminate();
  }
}

TEST_F(MemoryCacheManagerTest, ThreadsComeAndGoWhileOthersReapAndReadStatistics) {
  bex::log_capture_sink sink;
  exchange blocks;
  std::atomic<std::uint64_t> clientGets{0};
  std::atomic<bool> stop{false};

  std::thread reaper([&] {
    while (!stop.load(std::memory_order_acquire)) M::reap();
  });
  std::thread reader([&] {
    bex::worklist<zarn_memory_cache_stats> list;
    while (!stop.load(std::memory_order_acquire)) {
      M::getStats(list);
      M::getStats([](const zarn_memory_cache_stats& record) { EXPECT_LE(record.hitCount, record.getCount); });
      M::dumpDiagnostics(zarn::zarn_string("all"));
      if (list.size() > 1000) list.clear();
    }
  });

  for (std::uint64_t round = 0; round < 4; ++round) {
    std::vector<std::thread> workers;
    std::vector<ended_worker> ended(4);
    for (std::uint64_t w = 0; w < 4; ++w) {
      workers.emplace_back(work, std::ref(blocks), round * 4 + w, std::ref(clientGets), std::ref(ended[w]));
    }
    for (std::thread& worker : workers) worker.join();
    // The ended workers, as the message processor manager reports them; a second end is harmless.
    for (const ended_worker& worker : ended) M::threadTerminate(worker.tid, worker.owner);
  }
  stop.store(true, std::memory_order_release);
  reaper.join();
  reader.join();

  std::pair<kind, void*> left;
  while (blocks.pop(left)) giveBack(left);
  M::reap();
  EXPECT_EQ(impl()._clientCache.reapCount(), 0U);
  EXPECT_EQ(impl()._byteInBufferCache.reapCount(), 0U);
  EXPECT_EQ(impl()._directBufferAllocator.allocatorCount(), 0U);
  EXPECT_EQ(impl()._sowDeleteAllocator.allocatorCount(), 0U);

  const zarn_memory_cache_stats client = statsOf(4);
  EXPECT_EQ(client.getCount, clientGets.load());
  EXPECT_EQ(client.byteCount, 0U);
  const zarn_memory_cache_stats direct = statsOf(16);
  EXPECT_EQ(direct.allocationCount, clientGets.load());
  EXPECT_EQ(direct.evictionCount, clientGets.load());
}

}  // namespace
}  // namespace memory_cache_manager_test
