// Decoding the command name of every incoming header. The server's decoder looks at the length and at most
// three leading characters; the baseline in the same run is the obvious exact decoder, a hash map from every
// command name to its type. Compare items_per_second of the two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/core/zarn_command_type.h"

namespace {

// What clients send, weighted toward the common commands.
const std::vector<std::string>& sampleNames() {
  static const std::vector<std::string> names = {
      "publish",           "publish",   "publish", "publish",    "delta_publish", "sow",   "subscribe",
      "sow_and_subscribe", "heartbeat", "ack",     "sow_delete", "unsubscribe",   "logon", "flush",
  };
  return names;
}

const std::unordered_map<std::string_view, zarn::zarn_command_type>& exactTable() {
  static const auto table = [] {
    std::unordered_map<std::string_view, zarn::zarn_command_type> map;
    for (int32_t value = 0; value < zarn::zarn_ct_unknown; ++value) {
      const auto type = static_cast<zarn::zarn_command_type>(value);
      const bex::base::cstring& name = zarn::getCommandType(type);
      map.emplace(std::string_view(name.data(), name.size()), type);
    }
    return map;
  }();
  return table;
}

void BM_decode_loose(benchmark::State& state) {
  const auto& names = sampleNames();
  for (auto _ : state) {
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(zarn::_zarn_command_detail::_getCommandType(name.data(), name.size()));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_decode_loose);

void BM_decode_exact_hash_map_baseline(benchmark::State& state) {
  const auto& names = sampleNames();
  const auto& table = exactTable();
  for (auto _ : state) {
    for (const std::string& name : names) {
      const auto found = table.find(std::string_view(name));
      benchmark::DoNotOptimize(found == table.end() ? zarn::zarn_ct_unknown : found->second);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_decode_exact_hash_map_baseline);

}  // namespace

BENCHMARK_MAIN();
