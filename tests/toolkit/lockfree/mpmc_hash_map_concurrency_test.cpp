#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/toolkit/lockfree/mpmc_hash_map_fixtures.h"
#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/util/zarn_string.h"

namespace bex::lockfree {
namespace {

using testing::contracting_constants;
using testing::counted_value;
using testing::identity_map;
using testing::makeValue;
using testing::map_value_object;

// Runs body(i) on `count` threads and joins them.
template <typename Body>
void runThreads(unsigned count, Body body) {
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([&body, i] { body(i); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Values that name their key, so a reader can tell a value that belongs to another key or is torn.
constexpr std::uint64_t valueFor(std::uint64_t key, std::uint64_t version) { return (key << 20) | (version & 0xFFFFF); }
constexpr std::uint64_t keyOf(std::uint64_t value) { return value >> 20; }

// Writers own disjoint key sets and check every result against a model of their own keys while readers
// check that whatever they find belongs to its key; the table grows from 16 buckets and contracts again
// whenever a round empties it. Between phases the whole map is compared with the union of the models.
TEST(MpmcHashMapConcurrency, WritersAndReadersAgreeWithAModelThroughGrowthAndContraction) {
  struct tag {};
  using map_type = mpmc_hash_map<unsigned long, unsigned long, tag, contracting_constants<16, 2>>;
  map_type map;
  constexpr unsigned kWriters = 6;
  constexpr unsigned kReaders = 4;
  constexpr unsigned long kKeysPerWriter = 300;
  constexpr unsigned kOpsPerRound = 3000;
  constexpr unsigned kRounds = 3;

  std::vector<std::vector<std::optional<std::uint64_t>>> models(
      kWriters, std::vector<std::optional<std::uint64_t>>(kKeysPerWriter));
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> readerHits{0};
  std::atomic<std::uint64_t> badValues{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::barrier phase(kWriters + 1);

  std::vector<std::thread> readers;
  for (unsigned r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937_64 rng(1000 + r);
      while (!stop.load(std::memory_order_relaxed)) {
        const std::uint64_t key = rng() % (kWriters * kKeysPerWriter);
        unsigned long value = 0;
        if (map.find(key, value)) {
          readerHits.fetch_add(1, std::memory_order_relaxed);
          if (keyOf(value) != key) {
            badValues.fetch_add(1);
          }
        }
      }
    });
  }

  std::vector<std::thread> writers;
  for (unsigned w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937_64 rng(w);
      auto& model = models[w];
      auto keyAt = [w](std::uint64_t i) { return i * kWriters + w; };
      auto check = [&mismatches](bool agrees) {
        if (!agrees) {
          mismatches.fetch_add(1);
        }
      };
      std::uint64_t version = 0;
      for (unsigned round = 0; round < kRounds; ++round) {
        for (unsigned op = 0; op < kOpsPerRound; ++op) {
          const std::uint64_t i = rng() % kKeysPerWriter;
          const std::uint64_t key = keyAt(i);
          const std::uint64_t value = valueFor(key, ++version);
          unsigned long found = 0;
          switch (rng() % 5) {
            case 0:
            case 1:
              check(map.insert(key, value) == !model[i].has_value());
              if (!model[i]) {
                model[i] = value;
              }
              break;
            case 2:
              check(map.update(key, value) == !model[i].has_value());
              model[i] = value;
              break;
            case 3:
              check(map.erase(key, found) == (model[i] ? 1u : 0u));
              check(!model[i] || found == *model[i]);
              model[i].reset();
              break;
            default:
              check(map.find(key, found) == model[i].has_value());
              check(!model[i] || found == *model[i]);
              break;
          }
        }
        phase.arrive_and_wait();  // the map is compared with the models
        phase.arrive_and_wait();
        for (std::uint64_t i = 0; i < kKeysPerWriter; ++i) {
          check(map.erase(keyAt(i)) == (model[i] ? 1u : 0u));
          model[i].reset();
        }
        phase.arrive_and_wait();  // the map is empty and back at its first size
        phase.arrive_and_wait();
      }
    });
  }

  for (unsigned round = 0; round < kRounds; ++round) {
    phase.arrive_and_wait();
    std::map<std::uint64_t, std::uint64_t> expected;
    for (unsigned w = 0; w < kWriters; ++w) {
      for (std::uint64_t i = 0; i < kKeysPerWriter; ++i) {
        if (models[w][i]) {
          expected.emplace(i * kWriters + w, *models[w][i]);
        }
      }
    }
    std::map<std::uint64_t, std::uint64_t> actual;
    for (auto it = map.begin(); it != map.end(); ++it) {
      EXPECT_TRUE(actual.emplace(it.key(), it.value()).second) << "key " << it.key() << " twice";
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(map.size(), expected.size());
    EXPECT_GT(map.bucket_count(), 16u);
    phase.arrive_and_wait();
    phase.arrive_and_wait();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.bucket_count(), 16u);
    phase.arrive_and_wait();
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  stop = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(mismatches.load(), 0u);
  EXPECT_EQ(badValues.load(), 0u);
  EXPECT_GT(readerHits.load(), 0u);
}

// Readers take references on values that writers erase and replace at the same moment: a value is only
// released after every reader that could have read it has left, so no reader ever holds a dead object,
// and when the map goes every object has been released exactly once.
TEST(MpmcHashMapConcurrency, ACountedValueIsNeverUsedAfterItsRelease) {
  struct tag {};
  const std::int64_t liveBefore = map_value_object::s_live.load();
  {
    identity_map<counted_value, tag, contracting_constants<16, 2>> map;
    constexpr unsigned long kKeys = 8;  // few keys, so readers and writers meet on the same entries
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> dead{0};
    std::atomic<std::uint64_t> foreign{0};

    std::vector<std::thread> readers;
    for (unsigned r = 0; r < 4; ++r) {
      readers.emplace_back([&, r] {
        std::mt19937_64 rng(r);
        counted_value out;
        while (!stop.load(std::memory_order_relaxed)) {
          const std::uint64_t key = (rng() % kKeys) * 16;
          if (map.find(key, out)) {
            if (!out->alive()) {
              dead.fetch_add(1);
            } else if (out->_id != key) {
              foreign.fetch_add(1);
            }
          }
        }
      });
    }
    runThreads(4, [&](unsigned w) {
      std::mt19937_64 rng(100 + w);
      counted_value out;
      for (unsigned op = 0; op < 20000; ++op) {
        const std::uint64_t key = (rng() % kKeys) * 16;
        switch (rng() % 4) {
          case 0:
            map.insert(key, makeValue(key));
            break;
          case 1:
            map.update(key, makeValue(key));
            break;
          case 2:
            map.erase(key);
            break;
          default:
            if (map.erase(key, out) == 1 && (!out->alive() || out->_id != key)) {
              dead.fetch_add(1);
            }
            break;
        }
      }
    });
    stop = true;
    for (std::thread& reader : readers) {
      reader.join();
    }
    EXPECT_EQ(dead.load(), 0u);
    EXPECT_EQ(foreign.load(), 0u);
  }
  EXPECT_EQ(map_value_object::s_live.load(), liveBefore);
}

// String keys in long chains of a few buckets: writers insert and erase them, each insert with a key of its
// own that the map alone holds, so every erase frees a key; readers look them up meanwhile. A reader never
// compares its key with one the map has released (ASan), and what it finds belongs to its key.
TEST(MpmcHashMapConcurrency, ReadersNeverCompareAReleasedStringKey) {
  struct tag {};
  mpmc_hash_map<zarn::zarn_string, unsigned long, tag> map;
  constexpr unsigned long kKeys = 96;  // about 6 a bucket in the 16-bucket table, which never has to grow
  std::vector<std::string> names;
  for (unsigned long i = 0; i < kKeys; ++i) {
    names.push_back("topic/orders/region/" + std::to_string(i));
  }
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> wrong{0};
  std::vector<std::thread> readers;
  for (unsigned r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      std::vector<zarn::zarn_string> keys(names.begin(), names.end());
      std::mt19937_64 rng(r);
      while (!stop.load(std::memory_order_relaxed)) {
        const unsigned long i = rng() % kKeys;
        unsigned long value = 0;
        if (map.find(keys[i], value) && value != i) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  runThreads(4, [&](unsigned w) {
    std::mt19937_64 rng(100 + w);
    for (unsigned op = 0; op < 20000; ++op) {
      const unsigned long i = rng() % kKeys;
      if (rng() % 2 == 0) {
        map.insert(zarn::zarn_string(names[i]), i);
      } else {
        map.erase(zarn::zarn_string(names[i]));
      }
    }
  });
  stop = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(map.bucket_count(), 16u);
}

// Two-word values whose halves must agree: updates rewrite them in place (inline and in chains) while
// a resizer moves them between tables; no reader may see one half of one value and one of another.
TEST(MpmcHashMapConcurrency, AReaderNeverSeesAHalfWrittenValue) {
  struct tag {};
  using pair = std::pair<unsigned long, unsigned long>;
  identity_map<pair, tag> map(64);
  constexpr unsigned long kKeys = 8;  // all in bucket 0 of the 64-bucket table: 4 inline, 4 chained
  for (unsigned long i = 0; i < kKeys; ++i) {
    map.insert(i * 64, pair(i, mixHash(i)));
  }
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> torn{0};
  std::atomic<std::uint64_t> reads{0};

  std::vector<std::thread> threads;
  for (unsigned r = 0; r < 4; ++r) {
    threads.emplace_back([&, r] {
      std::mt19937_64 rng(r);
      pair out;
      while (!stop.load(std::memory_order_relaxed)) {
        if (map.find((rng() % kKeys) * 64, out)) {
          reads.fetch_add(1, std::memory_order_relaxed);
          if (out.second != mixHash(out.first)) {
            torn.fetch_add(1);
          }
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (unsigned i = 0; i < 20 && !stop.load(); ++i) {
      map.resize(1024);
      map.resize(64);
    }
  });
  runThreads(3, [&](unsigned w) {
    std::mt19937_64 rng(10 + w);
    for (unsigned op = 0; op < 20000; ++op) {
      const std::uint64_t a = rng();
      map.update((rng() % kKeys) * 64, pair(a, mixHash(a)));
    }
  });
  stop = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(map.size(), kKeys);
}

// Writers that exhaust the node pool of one table together cause one growth by the factor, not one each.
TEST(MpmcHashMapConcurrency, WritersThatExhaustOneTableTogetherCauseOneResize) {
  struct tag {};
  for (int attempt = 0; attempt < 5; ++attempt) {
    identity_map<unsigned long, tag> map;
    // Keys 0..175 fill every inline slot and every chain node of the 16-bucket table.
    for (unsigned long key = 0; key < 176; ++key) {
      ASSERT_TRUE(map.insert(key, key));
    }
    ASSERT_EQ(map.bucket_count(), 16u);
    constexpr unsigned kThreads = 16;
    std::barrier start(kThreads);
    runThreads(kThreads, [&](unsigned t) {
      start.arrive_and_wait();
      EXPECT_TRUE(map.insert(176 + t, 176 + t));
    });
    // Keys 0..191 fit the 32-bucket table; a second growth would have made 64 buckets.
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_EQ(map.size(), 192u);
    for (unsigned long key = 0; key < 192; ++key) {
      unsigned long value = 0;
      ASSERT_TRUE(map.find(key, value));
      ASSERT_EQ(value, key);
    }
  }
}

// Values that log the order of their releases.
struct release_log {
  static std::vector<std::uint64_t> ids() {
    const std::lock_guard lock(s_mutex);
    return s_ids;
  }
  static void release(map_value_object* object) noexcept {
    {
      const std::lock_guard lock(s_mutex);
      s_ids.push_back(object->_id);
    }
    delete object;
  }

  static inline std::mutex s_mutex;
  static inline std::vector<std::uint64_t> s_ids;
};
using logged_value =
    bex::intrusive_pointer<map_value_object, bex::intrusive_pointer_traits<map_value_object, release_log>>;

// A reader parked inside one map of a type: the tracker sees it inside until `leave`.
template <typename Map>
class parked_reader {
 public:
  explicit parked_reader(const Map& map)
      : _thread([this, &map] {
          const std::uint64_t exitValue = Map::tracker_type::enter(&map);
          _inside.set_value();
          _release.get_future().wait();
          Map::tracker_type::leave(exitValue);
        }) {
    _inside.get_future().wait();
  }
  ~parked_reader() { leave(); }

  void leave() {
    if (_thread.joinable()) {
      _release.set_value();
      _thread.join();
    }
  }

 private:
  std::promise<void> _inside;
  std::promise<void> _release;
  std::thread _thread;
};

// Removed values wait in the remover's retire list: none is released while a reader is inside a map that
// a value of the batch left, even when another map's removal fills the batch; once the reader leaves the
// whole batch goes, in the order of removal. What is left goes when the thread ends or the map goes.
TEST(MpmcHashMapConcurrency, RemovedValuesGoInOrderOnceNoReaderCanHoldThem) {
  struct tag {};
  using map_type = testing::batch_map<unsigned long, logged_value, tag, 4, 1u << 20>;
  const auto logged = [](unsigned long id) { return logged_value(new map_value_object(id)); };
  const std::uint64_t loggedBefore = release_log::ids().size();
  const auto releasedSince = [loggedBefore] {
    const std::vector<std::uint64_t> ids = release_log::ids();
    return std::vector<std::uint64_t>(ids.begin() + static_cast<std::ptrdiff_t>(loggedBefore), ids.end());
  };
  {
    map_type watched;
    map_type other;
    watched.insert(0, logged(0));
    for (unsigned long id = 1; id < 7; ++id) {
      other.insert(id, logged(id));
    }
    parked_reader reader(watched);
    std::promise<void> belowTheBound;
    auto remover = std::async(std::launch::async, [&] {
      watched.erase(0);
      other.erase(1);
      other.update(2, logged(20));
      belowTheBound.set_value();
      other.erase(3);  // the fourth entry: the batch goes once the reader of `watched` has left
    });
    EXPECT_EQ(belowTheBound.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a removal below the bound waits for no reader";
    EXPECT_EQ(remover.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(releasedSince().empty());
    reader.leave();
    ASSERT_EQ(remover.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(releasedSince(), (std::vector<std::uint64_t>{0, 1, 2, 3}));

    std::thread ending([&] {
      other.erase(4);
      EXPECT_EQ(releasedSince().size(), 4u);
    });
    ending.join();
    EXPECT_EQ(releasedSince(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));

    other.erase(5);
    EXPECT_EQ(releasedSince().size(), 5u);
  }
  std::vector<std::uint64_t> released = releasedSince();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 20}));
}

// At a thread's end the release of one map type's list may remove an entry from a map of another type
// whose list the thread's end has released already: that entry is released at once, not left behind.
// Each type's values remove from the other type's map, so whichever list goes first, the second one's
// release meets the first one ended.
TEST(MpmcHashMapConcurrency, ARemovalDuringAThreadsTeardownIsNotLeftBehind) {
  struct chained {
    bex::atomic<std::uint64_t> _refs;
    std::function<void()> onRelease;
  };
  struct chained_policy {
    static void release(chained* object) noexcept {
      object->onRelease();
      delete object;
    }
  };
  using chained_value = bex::intrusive_pointer<chained, bex::intrusive_pointer_traits<chained, chained_policy>>;
  struct first_tag {};
  struct second_tag {};
  mpmc_hash_map<unsigned long, chained_value, first_tag> first;
  mpmc_hash_map<unsigned long, chained_value, second_tag> second;
  std::atomic<int> released{0};
  const auto leaf = [&released] { return chained_value(new chained{{}, [&released] { ++released; }}); };
  const auto remover = [&released](auto& map) {
    return chained_value(new chained{{}, [&released, &map] {
                                       map.erase(2);
                                       ++released;
                                     }});
  };
  first.insert(1, remover(second));
  first.insert(2, leaf());
  second.insert(1, remover(first));
  second.insert(2, leaf());
  std::thread ending([&] {
    first.erase(1);
    second.erase(1);
  });
  ending.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(first.empty());
  EXPECT_TRUE(second.empty());
}

// A thread inside an operation on a map keeps a replaced table of that map alive; a thread inside another
// map of the same type does not.
TEST(MpmcHashMapConcurrency, AReplacedTableWaitsForTheReadersOfItsOwnMapOnly) {
  struct tag {};
  using map_type = mpmc_hash_map<unsigned long, unsigned long, tag>;
  map_type watched;
  map_type other;
  watched.insert(1, 1);
  other.insert(1, 1);
  {
    parked_reader elsewhere(other);
    auto unaffected = std::async(std::launch::async, [&] { watched.resize(1024); });
    EXPECT_EQ(unaffected.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  parked_reader reader(watched);
  auto blocked = std::async(std::launch::async, [&] { watched.resize(4096); });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  reader.leave();
  EXPECT_EQ(blocked.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(watched.bucket_count(), 4096u);
}

// A writer that holds a bucket has left the tracked section; a resize or a clear must still not free the
// table under it. Here the test plays that writer by holding the lock bit of a bucket itself.
TEST(MpmcHashMapConcurrency, ResizeAndClearWaitForAWriterThatHoldsABucket) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  map.insert(5, 5);
  for (const bool clearing : {false, true}) {
    SCOPED_TRACE(clearing ? "clear" : "resize");
    auto& bucket = const_cast<std::uint64_t&>(map.table()->_pBucket[5]._state);
    std::uint64_t unlocked = std::atomic_ref<std::uint64_t>(bucket).load();
    ASSERT_TRUE(std::atomic_ref<std::uint64_t>(bucket).compare_exchange_strong(
        unlocked, unlocked | _mpmc_hash_map_detail::bs_state_lock_bit));
    auto replaced = std::async(std::launch::async, [&] {
      if (clearing) {
        map.clear();
      } else {
        map.resize(1024);
      }
    });
    EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    std::atomic_ref<std::uint64_t>(bucket).store(unlocked);
    EXPECT_EQ(replaced.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.bucket_count(), 16u);
}

// A clear that has to wait for a running resize builds its table only once it holds the right, so the map's
// capacity and memory figures describe the table it installs, not the one the resize built meanwhile.
TEST(MpmcHashMapConcurrency, AClearThatWaitsForAResizeRecordsTheTableItInstalls) {
  struct tag {};
  identity_map<unsigned long, tag> map;
  map.insert(5, 5);
  const std::uint64_t firstCapacity = map.capacity();
  auto& first = const_cast<std::uint64_t&>(map.table()->_pBucket[0]._state);
  auto& bucket = const_cast<std::uint64_t&>(map.table()->_pBucket[5]._state);
  std::uint64_t unlocked = std::atomic_ref<std::uint64_t>(bucket).load();
  ASSERT_TRUE(std::atomic_ref<std::uint64_t>(bucket).compare_exchange_strong(
      unlocked, unlocked | _mpmc_hash_map_detail::bs_state_lock_bit));
  auto resized = std::async(std::launch::async, [&] { map.resize(1024); });
  // The resize holds the right once it has frozen bucket 0; it builds its table after bucket 5.
  while ((std::atomic_ref<std::uint64_t>(first).load() & _mpmc_hash_map_detail::bs_state_lock_bit) == 0) {
    std::this_thread::yield();
  }
  auto cleared = std::async(std::launch::async, [&] { map.clear(); });
  EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  std::atomic_ref<std::uint64_t>(bucket).store(unlocked);
  ASSERT_EQ(resized.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(cleared.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(map.bucket_count(), 16u);
  EXPECT_EQ(map.capacity(), firstCapacity);
  EXPECT_EQ(map.memoryByteCount(), map.table()->_memoryByteCount);
}

// While a resize holds every bucket of the old table, readers answer hits from it (inline and chained
// entries alike) but report a key absent only once a table they can trust is there again.
TEST(MpmcHashMapConcurrency, ReadersAnswerHitsFromAFrozenTableAndWaitToReportAMiss) {
  struct tag {};
  struct words_hash {
    static std::uint64_t hash(const std::uint64_t (&words)[1]) noexcept { return words[0]; }
  };
  using map_type = identity_map<unsigned long, tag>;
  using mover =
      _mpmc_hash_map_detail::table_mover<_mpmc_hash_map_detail::table_layout<1>, mpmc_hash_map_allocator, words_hash>;
  map_type map;
  for (unsigned long i = 0; i < 5; ++i) {
    map.insert(i * 16, i);  // bucket 0: three inline entries and a chain of two
  }
  auto* table = const_cast<map_type::table_data*>(map.table());
  mover::freeze(table);
  auto hits = std::async(std::launch::async, [&] {
    unsigned long inlineValue = 0;
    unsigned long chainedValue = 0;
    return map.find(16, inlineValue) && inlineValue == 1 && map.find(64, chainedValue) && chainedValue == 4;
  });
  ASSERT_EQ(hits.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(hits.get());
  auto miss = std::async(std::launch::async, [&] { return map.contains(80); });
  EXPECT_EQ(miss.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  mover::thaw(table);
  ASSERT_EQ(miss.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(miss.get());
}

// Threads racing on the same key: exactly one insert succeeds and exactly one erase removes it.
TEST(MpmcHashMapConcurrency, RacingWritersOfOneKeyGetExactlyOneSuccess) {
  struct tag {};
  mpmc_hash_map<unsigned long, unsigned long, tag> map;
  constexpr unsigned long kKeys = 2000;
  std::vector<std::atomic<int>> inserted(kKeys);
  std::vector<std::atomic<int>> erased(kKeys);
  std::barrier step(4);
  runThreads(4, [&](unsigned t) {
    for (unsigned long key = 0; key < kKeys; ++key) {
      if (map.insert(key, t)) {
        inserted[key].fetch_add(1);
      }
    }
    step.arrive_and_wait();
    for (unsigned long key = 0; key < kKeys; ++key) {
      erased[key].fetch_add(static_cast<int>(map.erase(key)));
    }
  });
  for (unsigned long key = 0; key < kKeys; ++key) {
    ASSERT_EQ(inserted[key].load(), 1) << key;
    ASSERT_EQ(erased[key].load(), 1) << key;
  }
  EXPECT_EQ(map.size(), 0u);
}

// `visit` runs while writers add entries: it sees every entry that was there before it began exactly once.
// `clear` runs while writers insert and erase: the old table is frozen before it goes, so no write is lost
// into a freed table and the count stays exact.
TEST(MpmcHashMapConcurrency, VisitAndClearRunSafelyBesideWriters) {
  struct tag {};
  mpmc_hash_map<unsigned long, unsigned long, tag> map;
  constexpr unsigned long kStable = 500;
  for (unsigned long key = 0; key < kStable; ++key) {
    map.insert(key, key);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (unsigned w = 0; w < 3; ++w) {
    writers.emplace_back([&, w] {
      unsigned long next = kStable + w;
      for (int i = 0; i < 20000 && !stop.load(std::memory_order_relaxed); ++i) {
        map.insert(next, next);
        next += 3;
      }
    });
  }
  for (int pass = 0; pass < 5; ++pass) {
    std::map<unsigned long, int> seen;
    map.visit([&seen](unsigned long key, unsigned long value) {
      EXPECT_EQ(key, value);
      ++seen[key];
    });
    for (unsigned long key = 0; key < kStable; ++key) {
      ASSERT_EQ(seen[key], 1) << key;
    }
    for (const auto& [key, times] : seen) {
      ASSERT_EQ(times, 1) << key;
    }
  }
  stop = true;
  for (std::thread& writer : writers) {
    writer.join();
  }

  stop = false;
  writers.clear();
  for (unsigned w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937_64 rng(w);
      while (!stop.load(std::memory_order_relaxed)) {
        const unsigned long key = rng() % 4000;
        if (rng() % 2 == 0) {
          map.insert(key, key);
        } else {
          map.erase(key);
        }
      }
    });
  }
  for (int pass = 0; pass < 300; ++pass) {
    map.clear();
    std::this_thread::sleep_for(std::chrono::microseconds(50));  // lets the writers take buckets again
  }
  stop = true;
  for (std::thread& writer : writers) {
    writer.join();
  }
  std::uint64_t entries = 0;
  for (auto it = map.begin(); it != map.end(); ++it) {
    ++entries;
    ASSERT_TRUE(map.contains(it.key()));
  }
  EXPECT_EQ(map.size(), entries);
}

// The wait for the resize right: one wake releases every waiter, and a lost wake costs each waiter at
// most its 1 ms time-out.
struct wakeless_futex {
  static long wait(std::atomic<std::uint32_t>* word, std::uint32_t value, const timespec* timeout) noexcept {
    return system::futex::kernel_futex::wait(word, value, timeout);
  }
  static long wake(std::atomic<std::uint32_t>*, int) noexcept { return 0; }
};

template <typename Futex>
void releaseTenWaiters() {
  sync::mpmc_event_waiter_t<1u, Futex> event;
  std::atomic<std::uint64_t> resizing{1};
  std::atomic<int> returned{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 10; ++i) {
    waiters.emplace_back([&] {
      _mpmc_hash_map_detail::waitForResizeToComplete(resizing, event);
      returned.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(returned.load(), 0);
  resizing.store(0, std::memory_order_release);
  event.notifyAll();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (returned.load() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(returned.load(), 10);
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(event.value() & ~1u, 2u);
}

TEST(MpmcHashMapConcurrency, OneWakeReleasesEveryWaiterAndALostWakeOnlyDelaysThem) {
  releaseTenWaiters<system::futex::kernel_futex>();
  releaseTenWaiters<wakeless_futex>();
}

}  // namespace
}  // namespace bex::lockfree
