// bex::lockfree::mpmc_hash_map against two locked baselines: std::unordered_map behind one
// std::shared_mutex (readers share the lock) and absl::flat_hash_map split over 64 stripes, each behind
// its own std::mutex. Keys are random 64-bit words, as the server's hashes and ids are.
//
// Workloads, at 1 to 16 threads and with 4096 or 4194304 entries:
//   - find: lookups of present keys;
//   - mix/90 and mix/50: that share of lookups, the rest writes. Writes insert and erase keys of a second,
//     initially absent, pool in equal numbers, so the size holds steady while every write changes the map.
// Each map is built once per process and size (the 4M-entry maps take a while), then shared by every
// benchmark of that size.
//
// Resizing: growing a 1M-bucket table holding 1M entries to 2M buckets, against a memcpy of the old
// table's bytes (the bandwidth floor of touching them once); and the latency of lookups on one thread
// while another thread resizes the same map back and forth, against the same lookups on a quiet map.

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "toolkit/lockfree/mpmc_hash_map.h"

namespace {

using bex::lockfree::mixHash;

struct bench_tag {};
struct resize_tag {};

using lf_map = bex::lockfree::mpmc_hash_map<unsigned long, unsigned long, bench_tag,
                                            bex::lockfree::mpmc_hash_map_constants<4096, 2>>;

class lock_free_map {
 public:
  explicit lock_free_map(std::size_t entries) : _map(entries) {}
  bool find(unsigned long key, unsigned long& value) const { return _map.find(key, value); }
  void insert(unsigned long key, unsigned long value) { _map.insert(key, value); }
  void erase(unsigned long key) { _map.erase(key); }

 private:
  lf_map _map;
};

class shared_mutex_map {
 public:
  explicit shared_mutex_map(std::size_t entries) { _map.reserve(entries); }
  bool find(unsigned long key, unsigned long& value) const {
    std::shared_lock lock(_mutex);
    const auto it = _map.find(key);
    if (it == _map.end()) {
      return false;
    }
    value = it->second;
    return true;
  }
  void insert(unsigned long key, unsigned long value) {
    std::unique_lock lock(_mutex);
    _map.emplace(key, value);
  }
  void erase(unsigned long key) {
    std::unique_lock lock(_mutex);
    _map.erase(key);
  }

 private:
  mutable std::shared_mutex _mutex;
  std::unordered_map<unsigned long, unsigned long> _map;
};

class striped_map {
 public:
  static constexpr std::size_t kStripes = 64;

  explicit striped_map(std::size_t entries) {
    for (stripe& s : _stripes) {
      s.map.reserve(entries / kStripes + 1);
    }
  }
  bool find(unsigned long key, unsigned long& value) const {
    const stripe& s = stripeOf(key);
    std::lock_guard lock(s.mutex);
    const auto it = s.map.find(key);
    if (it == s.map.end()) {
      return false;
    }
    value = it->second;
    return true;
  }
  void insert(unsigned long key, unsigned long value) {
    stripe& s = stripeOf(key);
    std::lock_guard lock(s.mutex);
    s.map.emplace(key, value);
  }
  void erase(unsigned long key) {
    stripe& s = stripeOf(key);
    std::lock_guard lock(s.mutex);
    s.map.erase(key);
  }

 private:
  struct alignas(128) stripe {
    mutable std::mutex mutex;
    absl::flat_hash_map<unsigned long, unsigned long> map;
  };

  // The high bits of a mix of the key, independent of the bits that place it inside the stripe's table.
  const stripe& stripeOf(unsigned long key) const { return _stripes[mixHash(key) >> 58]; }
  stripe& stripeOf(unsigned long key) { return _stripes[mixHash(key) >> 58]; }

  stripe _stripes[kStripes];
};

// The keys of one size: `present` are inserted when a map is built and never removed; `pool` is where
// writes insert and erase. Sizes are powers of two, so picking a key is a mask.
struct key_set {
  std::vector<unsigned long> present;
  std::vector<unsigned long> pool;
};

const key_set& keysFor(std::size_t entries) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<key_set>> sets;
  std::lock_guard lock(mutex);
  std::unique_ptr<key_set>& set = sets[entries];
  if (!set) {
    set = std::make_unique<key_set>();
    std::mt19937_64 rng(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      set->present.push_back(rng());
    }
    for (std::size_t i = 0; i < entries / 2; ++i) {
      set->pool.push_back(rng());
    }
  }
  return *set;
}

// The map of one kind and size, built once per process.
template <typename Map>
Map& mapFor(std::size_t entries) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<Map>> maps;
  std::lock_guard lock(mutex);
  std::unique_ptr<Map>& map = maps[entries];
  if (!map) {
    map = std::make_unique<Map>(entries);
    for (const unsigned long key : keysFor(entries).present) {
      map->insert(key, key);
    }
  }
  return *map;
}

// A per-thread xorshift generator: cheap enough not to dominate a lookup.
struct fast_random {
  explicit fast_random(std::uint64_t seed) : _state(mixHash(seed + 1) | 1) {}
  std::uint64_t next() {
    _state ^= _state << 13;
    _state ^= _state >> 7;
    _state ^= _state << 17;
    return _state;
  }
  std::uint64_t _state;
};

// Lookups of present keys; state.range(0) entries.
template <typename Map>
void BM_Find(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  Map& map = mapFor<Map>(entries);
  const std::vector<unsigned long>& keys = keysFor(entries).present;
  fast_random random(static_cast<std::uint64_t>(state.thread_index()));
  unsigned long value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[random.next() & (keys.size() - 1)], value));
  }
  state.SetItemsProcessed(state.iterations());
}

// Lookups with `WritePercent` percent writes; state.range(0) entries.
template <typename Map, unsigned WritePercent>
void BM_Mix(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  Map& map = mapFor<Map>(entries);
  const key_set& keys = keysFor(entries);
  fast_random random(static_cast<std::uint64_t>(state.thread_index()) + 100);
  unsigned long value = 0;
  for (auto _ : state) {
    const std::uint64_t r = random.next();
    if (r % 100 < WritePercent) {
      const unsigned long key = keys.pool[(r >> 8) & (keys.pool.size() - 1)];
      if ((r & 0x80) != 0) {
        map.insert(key, key);
      } else {
        map.erase(key);
      }
    } else {
      benchmark::DoNotOptimize(map.find(keys.present[(r >> 8) & (keys.present.size() - 1)], value));
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void sizesAndThreads(benchmark::internal::Benchmark* b) {
  b->Arg(4096)->Arg(4194304);
  for (const int threads : {1, 2, 4, 8, 16}) {
    b->Threads(threads);
  }
  b->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Find, lock_free_map)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Find, shared_mutex_map)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Find, striped_map)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, lock_free_map, 10)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, shared_mutex_map, 10)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, striped_map, 10)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, lock_free_map, 50)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, shared_mutex_map, 50)->Apply(sizesAndThreads);
BENCHMARK_TEMPLATE(BM_Mix, striped_map, 50)->Apply(sizesAndThreads);

// ---- resizing ----

using resize_map = bex::lockfree::mpmc_hash_map<unsigned long, unsigned long, resize_tag,
                                                bex::lockfree::mpmc_hash_map_constants<4096, 2>>;
constexpr std::size_t kResizeEntries = 1048576;

// A map whose first table has 1M buckets, holding 1M entries. `index` keeps separate maps apart.
resize_map& resizeMap(int index) {
  static std::mutex mutex;
  static std::map<int, std::unique_ptr<resize_map>> maps;
  std::lock_guard lock(mutex);
  std::unique_ptr<resize_map>& map = maps[index];
  if (!map) {
    map = std::make_unique<resize_map>(kResizeEntries);
    for (const unsigned long key : keysFor(kResizeEntries).present) {
      map->insert(key, key);
    }
  }
  return *map;
}

void BM_ResizeOneMillionBucketsToTwo(benchmark::State& state) {
  resize_map& map = resizeMap(0);
  const std::uint64_t bytes = map.memoryByteCount();
  for (auto _ : state) {
    map.resize(2 * kResizeEntries);
    state.PauseTiming();
    map.resize(kResizeEntries);  // shrinks back: the entries still fit at one per bucket
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["entries"] = static_cast<double>(map.size());
}
BENCHMARK(BM_ResizeOneMillionBucketsToTwo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
  const std::uint64_t bytes = resizeMap(0).memoryByteCount();
  std::vector<char> from(bytes, 1);
  std::vector<char> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lookups on this thread, each timed; with state.range(0) = 1 another thread resizes the map between
// 1M and 2M buckets meanwhile. Reports the mean, the 99th percentile and the worst lookup.
void BM_FindLatency(benchmark::State& state) {
  resize_map& map = resizeMap(1);
  const std::vector<unsigned long>& keys = keysFor(kResizeEntries).present;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> resizes{0};
  std::thread resizer;
  if (state.range(0) == 1) {
    resizer = std::thread([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        map.resize(2 * kResizeEntries);
        map.resize(kResizeEntries);
        resizes.fetch_add(2, std::memory_order_relaxed);
      }
    });
  }
  fast_random random(7);
  std::vector<std::uint32_t> samples;
  samples.reserve(1 << 20);
  unsigned long value = 0;
  for (auto _ : state) {
    const unsigned long key = keys[random.next() & (keys.size() - 1)];
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(map.find(key, value));
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    if (samples.size() < samples.capacity()) {
      samples.push_back(static_cast<std::uint32_t>(std::min<std::int64_t>(nanos.count(), UINT32_MAX)));
    }
  }
  stop = true;
  if (resizer.joinable()) {
    resizer.join();
  }
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (const std::uint32_t sample : samples) {
    sum += sample;
  }
  state.counters["mean_ns"] = samples.empty() ? 0 : sum / static_cast<double>(samples.size());
  state.counters["p99_ns"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
  state.counters["max_ns"] = samples.empty() ? 0 : samples.back();
  state.counters["resizes"] = static_cast<double>(resizes.load());
}
BENCHMARK(BM_FindLatency)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
