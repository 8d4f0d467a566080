// Erase and replacing update of bex::lockfree::mpmc_hash_map when its values hold references, whose
// removed values must outlive every reader that could still copy them. Against two baselines in the
// same run: the same map holding plain words, which has nothing to reclaim, and absl::flat_hash_map
// holding the same references behind one std::mutex.
//
// Every thread works on keys of its own, all present when the map is built:
//   - update: replaces the value of a key, alternating between two values per key (the conflation maps'
//     update per message);
//   - erase+insert: erases a key and puts it back, so the size holds steady (two operations an item).
// At 1 and 16 threads.

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "toolkit/lockfree/mpmc_hash_map.h"
#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"

namespace {

constexpr unsigned kMaxThreads = 16;
constexpr unsigned long kKeysPerThread = 1024;
constexpr unsigned long kKeyCount = kMaxThreads * kKeysPerThread;

struct counted {
  bex::atomic<std::uint64_t> _refs;
};
using counted_pointer = bex::intrusive_pointer<counted>;

// Two values per key, shared by every map, so that no operation allocates.
struct value_pool {
  value_pool() {
    for (unsigned long i = 0; i < 2 * kKeyCount; ++i) {
      values.emplace_back(new counted);
    }
  }
  const counted_pointer& of(unsigned long key, unsigned long round) const { return values[2 * key + (round & 1)]; }

  std::vector<counted_pointer> values;
};

const value_pool& pool() {
  static const value_pool instance;
  return instance;
}

struct referencing_tag {};
struct plain_tag {};

template <typename Value, typename Tag>
class lock_free_map {
 public:
  lock_free_map() : _map(kKeyCount) {}
  void update(unsigned long key, const Value& value) { _map.update(key, value); }
  void insert(unsigned long key, const Value& value) { _map.insert(key, value); }
  void erase(unsigned long key) { _map.erase(key); }

 private:
  bex::lockfree::mpmc_hash_map<unsigned long, Value, Tag, bex::lockfree::mpmc_hash_map_constants<4096, 2>> _map;
};

using referencing_map = lock_free_map<counted_pointer, referencing_tag>;
using plain_map = lock_free_map<unsigned long, plain_tag>;

class mutex_map {
 public:
  mutex_map() { _map.reserve(kKeyCount); }
  void update(unsigned long key, const counted_pointer& value) {
    std::lock_guard lock(_mutex);
    _map.insert_or_assign(key, value);
  }
  void insert(unsigned long key, const counted_pointer& value) {
    std::lock_guard lock(_mutex);
    _map.emplace(key, value);
  }
  void erase(unsigned long key) {
    std::lock_guard lock(_mutex);
    _map.erase(key);
  }

 private:
  std::mutex _mutex;
  absl::flat_hash_map<unsigned long, counted_pointer> _map;
};

// What a map of each kind stores for a key in a round.
template <typename Map>
auto valueFor(unsigned long key, unsigned long round) {
  if constexpr (std::is_same_v<Map, plain_map>) {
    return key + round;
  } else {
    return pool().of(key, round);
  }
}

// The map of one kind, built once per process with every key present.
template <typename Map>
Map& mapOf() {
  static std::mutex mutex;
  static std::unique_ptr<Map> map;
  std::lock_guard lock(mutex);
  if (!map) {
    map = std::make_unique<Map>();
    for (unsigned long key = 0; key < kKeyCount; ++key) {
      map->insert(key, valueFor<Map>(key, 0));
    }
  }
  return *map;
}

// Runs op(map, key, pass) on the calling thread's keys in turn, pass after pass; each call is
// `operationsPerCall` operations.
template <typename Map, typename Op>
void runOnOwnKeys(benchmark::State& state, std::int64_t operationsPerCall, Op op) {
  Map& map = mapOf<Map>();
  const unsigned long first = static_cast<unsigned long>(state.thread_index()) * kKeysPerThread;
  unsigned long round = 0;
  for (auto _ : state) {
    op(map, first + round % kKeysPerThread, round / kKeysPerThread);
    ++round;
  }
  state.SetItemsProcessed(operationsPerCall * state.iterations());
}

template <typename Map>
void BM_Update(benchmark::State& state) {
  runOnOwnKeys<Map>(
      state, 1, [](Map& map, unsigned long key, unsigned long pass) { map.update(key, valueFor<Map>(key, pass + 1)); });
}

template <typename Map>
void BM_EraseInsert(benchmark::State& state) {
  runOnOwnKeys<Map>(state, 2, [](Map& map, unsigned long key, unsigned long /*pass*/) {
    map.erase(key);
    map.insert(key, valueFor<Map>(key, 0));
  });
}

void oneAndAllThreads(benchmark::internal::Benchmark* b) { b->Threads(1)->Threads(kMaxThreads)->UseRealTime(); }

BENCHMARK_TEMPLATE(BM_Update, referencing_map)->Apply(oneAndAllThreads);
BENCHMARK_TEMPLATE(BM_Update, plain_map)->Apply(oneAndAllThreads);
BENCHMARK_TEMPLATE(BM_Update, mutex_map)->Apply(oneAndAllThreads);
BENCHMARK_TEMPLATE(BM_EraseInsert, referencing_map)->Apply(oneAndAllThreads);
BENCHMARK_TEMPLATE(BM_EraseInsert, plain_map)->Apply(oneAndAllThreads);
BENCHMARK_TEMPLATE(BM_EraseInsert, mutex_map)->Apply(oneAndAllThreads);

}  // namespace

BENCHMARK_MAIN();
