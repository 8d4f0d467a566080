// Membership in an identifier set, the test every filtered log call makes against IncludeErrors,
// ExcludeErrors and FatalErrors, against a standard unordered set of the same keys in the same run.
// Arg: identifiers held (a handful from a target's lists, or a whole category pattern's worth).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_set.h"

namespace {

// `count` identifiers spread over categories 0x10.. and numbers 1..; probes alternate hit and miss.
std::vector<bex::error_id> held(long count) {
  std::vector<bex::error_id> ids;
  for (long i = 0; i < count; ++i) ids.emplace_back(8, std::uint8_t(0x10 + i % 32), std::uint16_t(1 + i / 32));
  return ids;
}

std::vector<bex::error_id> probes(long count) {
  std::vector<bex::error_id> ids = held(count);
  std::vector<bex::error_id> mixed;
  for (const bex::error_id& id : ids) {
    mixed.push_back(id);
    mixed.emplace_back(8, id.module, std::uint16_t(id.id + 5000));
  }
  return mixed;
}

void BM_StdUnorderedSetContains(benchmark::State& state) {
  std::unordered_set<std::uint32_t> set;
  for (const bex::error_id& id : held(state.range(0))) set.insert(id.hash());
  const std::vector<bex::error_id> ids = probes(state.range(0));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.count(ids[next].hash()));
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_StdUnorderedSetContains)->Arg(4)->Arg(80)->Arg(1231);

void BM_ErrorSetContains(benchmark::State& state) {
  bex::error_set set;
  for (const bex::error_id& id : held(state.range(0))) set.insert(id);
  const std::vector<bex::error_id> ids = probes(state.range(0));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.contains(ids[next]));
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
}
BENCHMARK(BM_ErrorSetContains)->Arg(4)->Arg(80)->Arg(1231);

}  // namespace

BENCHMARK_MAIN();
