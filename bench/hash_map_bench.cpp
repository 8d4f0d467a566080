// The single-threaded hash containers against the baselines: bex::base::hash_map against
// absl::flat_hash_map and std::unordered_map, and bex::base::hybrid_hash_set against absl::flat_hash_set.
// Keys are name hashes (CRC-64 of topic-like names), as the server's maps hold; each container is asked
// with its own default hashing (the toolkit's integer keys hash to themselves). Sizes from 16 to 10^6
// entries; successful lookups, failed lookups (keys of other names) and building a container from empty.

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/util/base/hash_map.h"
#include "toolkit/util/base/hybrid_hash_set.h"
#include "zarn/crc/zarn_crc64.h"

namespace {

using toolkit_map = bex::base::hash_map<unsigned long, unsigned long, bex::base::hash_map_constants<16>>;
using toolkit_set = bex::base::hybrid_hash_set<unsigned long, bex::base::hybrid_hash_set_constants<16>>;
using absl_map = absl::flat_hash_map<unsigned long, unsigned long>;
using absl_set = absl::flat_hash_set<unsigned long>;
using std_map = std::unordered_map<unsigned long, unsigned long>;

std::uint64_t nameHash(const std::string& name) { return zarn::crc::crc64(name.data(), name.size(), ~0ULL); }

// The keys of n names, and n keys of other names that are never inserted; both in a shuffled order so
// lookups do not follow insertion order.
struct key_sets {
  std::vector<unsigned long> present;
  std::vector<unsigned long> absent;
};

const key_sets& keysFor(std::size_t n) {
  static std::unordered_map<std::size_t, key_sets> cache;
  auto [it, made] = cache.try_emplace(n);
  if (made) {
    for (std::size_t i = 0; i < n; ++i) {
      it->second.present.push_back(nameHash("orders/region/" + std::to_string(i)));
      it->second.absent.push_back(nameHash("quotes/region/" + std::to_string(i)));
    }
    std::mt19937_64 rng(n);
    std::shuffle(it->second.present.begin(), it->second.present.end(), rng);
    std::shuffle(it->second.absent.begin(), it->second.absent.end(), rng);
  }
  return it->second;
}

// One interface over the five containers.
void put(toolkit_map& c, unsigned long k) { c.insert(k, k); }
void put(absl_map& c, unsigned long k) { c.emplace(k, k); }
void put(std_map& c, unsigned long k) { c.emplace(k, k); }
void put(toolkit_set& c, unsigned long k) { c.insert(k); }
void put(absl_set& c, unsigned long k) { c.insert(k); }

unsigned long get(const toolkit_map& c, unsigned long k) {
  unsigned long value = 0;
  c.find(k, value);
  return value;
}
unsigned long get(const absl_map& c, unsigned long k) {
  const auto it = c.find(k);
  return it != c.end() ? it->second : 0;
}
unsigned long get(const std_map& c, unsigned long k) {
  const auto it = c.find(k);
  return it != c.end() ? it->second : 0;
}
unsigned long get(const toolkit_set& c, unsigned long k) { return c.contains(k) ? 1 : 0; }
unsigned long get(const absl_set& c, unsigned long k) { return c.contains(k) ? 1 : 0; }

template <typename Container>
Container filled(const std::vector<unsigned long>& keys) {
  Container c;
  for (unsigned long k : keys) {
    put(c, k);
  }
  return c;
}

// One filled container per type and size, shared by the hit and miss runs.
template <typename Container>
const Container& filledFor(std::size_t n) {
  static std::unordered_map<std::size_t, Container> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    it = cache.emplace(n, filled<Container>(keysFor(n).present)).first;
  }
  return it->second;
}

template <typename Container>
void lookups(benchmark::State& state, bool hit) {
  const key_sets& keys = keysFor(static_cast<std::size_t>(state.range(0)));
  const Container& c = filledFor<Container>(keys.present.size());
  const std::vector<unsigned long>& asked = hit ? keys.present : keys.absent;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get(c, asked[i]));
    if (++i == asked.size()) {
      i = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

template <typename Container>
void BM_LookupHit(benchmark::State& state) {
  lookups<Container>(state, true);
}

template <typename Container>
void BM_LookupMiss(benchmark::State& state) {
  lookups<Container>(state, false);
}

// Builds a container of n entries from empty, growth included.
template <typename Container>
void BM_Insert(benchmark::State& state) {
  const key_sets& keys = keysFor(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Container c = filled<Container>(keys.present);
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long n : {16L, 256L, 4096L, 65536L, 1000000L}) {
    b->Arg(n);
  }
}

BENCHMARK(BM_LookupHit<toolkit_map>)->Apply(sizes);
BENCHMARK(BM_LookupHit<absl_map>)->Apply(sizes);
BENCHMARK(BM_LookupHit<std_map>)->Apply(sizes);
BENCHMARK(BM_LookupMiss<toolkit_map>)->Apply(sizes);
BENCHMARK(BM_LookupMiss<absl_map>)->Apply(sizes);
BENCHMARK(BM_LookupMiss<std_map>)->Apply(sizes);
BENCHMARK(BM_Insert<toolkit_map>)->Apply(sizes);
BENCHMARK(BM_Insert<absl_map>)->Apply(sizes);
BENCHMARK(BM_Insert<std_map>)->Apply(sizes);

BENCHMARK(BM_LookupHit<toolkit_set>)->Apply(sizes);
BENCHMARK(BM_LookupHit<absl_set>)->Apply(sizes);
BENCHMARK(BM_LookupMiss<toolkit_set>)->Apply(sizes);
BENCHMARK(BM_LookupMiss<absl_set>)->Apply(sizes);
BENCHMARK(BM_Insert<toolkit_set>)->Apply(sizes);
BENCHMARK(BM_Insert<absl_set>)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
