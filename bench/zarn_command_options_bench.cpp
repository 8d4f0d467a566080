// Parsing the options field of client commands. The server's parser dispatches keywords on their first
// letter and walks the field once; the baseline in the same run is the obvious reader: split the field
// with std::string_view at commas and "=", look the keyword up in a hash map and read numbers with
// std::from_chars. Compare items_per_second of the two.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/engine/zarn_command_options.h"

namespace {

// What subscribers send, most often a few flags and a number or two.
const std::vector<std::string>& sampleFields() {
  static const std::vector<std::string> fields = {
      "live,oof",
      "oof,top_n=100",
      "live,oof,send_keys,timestamp",
      "top_n=10,skip_n=20",
      "replace,no_sowkey,max_backlog=100",
      "live,oof,top_n=100,conflation=1s",
  };
  return fields;
}

enum class baseline_kind { flag, number, duration };

struct baseline_keyword {
  std::uint64_t bit;
  baseline_kind kind;
};

struct baseline_record {
  std::uint64_t flags = 1;
  std::uint64_t numbers[3] = {};
  std::uint64_t conflationMilliseconds = 0;
};

const std::unordered_map<std::string_view, baseline_keyword>& baselineTable() {
  static const std::unordered_map<std::string_view, baseline_keyword> table = {
      {"live", {0x4, baseline_kind::flag}},
      {"oof", {0x10, baseline_kind::flag}},
      {"send_keys", {0x2, baseline_kind::flag}},
      {"timestamp", {0x40, baseline_kind::flag}},
      {"replace", {0x20, baseline_kind::flag}},
      {"no_sowkey", {0x80, baseline_kind::flag}},
      {"top_n", {0x400, baseline_kind::number}},
      {"skip_n", {0x80000, baseline_kind::number}},
      {"max_backlog", {0x200, baseline_kind::number}},
      {"conflation", {0x8000, baseline_kind::duration}},
  };
  return table;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A number then a unit letter: s or ms.
bool baselineDuration(std::string_view value, std::uint64_t& milliseconds) {
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc()) return false;
  const std::string_view unit(end, static_cast<std::size_t>(value.data() + value.size() - end));
  if (unit == "s")
    milliseconds = count * 1000;
  else if (unit == "ms")
    milliseconds = count;
  else
    return false;
  return true;
}

bool baselineParse(std::string_view field, baseline_record& record) {
  const auto& table = baselineTable();
  while (!field.empty()) {
    const std::size_t comma = field.find(',');
    const std::string_view item = trimmed(field.substr(0, comma));
    field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    const auto found = table.find(trimmed(item.substr(0, equals)));
    if (found == table.end()) return false;
    record.flags |= found->second.bit;
    if (found->second.kind == baseline_kind::flag) continue;
    if (equals == std::string_view::npos) return false;
    const std::string_view value = trimmed(item.substr(equals + 1));
    if (found->second.kind == baseline_kind::duration) {
      if (!baselineDuration(value, record.conflationMilliseconds)) return false;
      continue;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return false;
    record.numbers[found->second.bit == 0x400 ? 0 : found->second.bit == 0x80000 ? 1 : 2] = number;
  }
  return true;
}

void BM_options_parse(benchmark::State& state) {
  const auto& fields = sampleFields();
  zarn::zarn_command_options record;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      record.flags = zarn::zarn_command_options::send_empties;
      benchmark::DoNotOptimize(record.parse(bex::base::cstring(field.data(), field.size())));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_options_parse);

void BM_options_parse_string_view_from_chars_baseline(benchmark::State& state) {
  const auto& fields = sampleFields();
  baseline_record record;
  for (auto _ : state) {
    for (const std::string& field : fields) {
      record.flags = 1;
      benchmark::DoNotOptimize(baselineParse(field, record));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fields.size()));
}
BENCHMARK(BM_options_parse_string_view_from_chars_baseline);

}  // namespace

BENCHMARK_MAIN();
