// The two byte searches against glibc memchr in the same run, from 16 bytes to 64 KiB, with the byte at the
// window's last position and absent, from a 64-byte-aligned start and from an odd one. Compare the
// bytes_per_second counters of the three at the same arguments.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zarn/core/zarn_byte_search.h"

namespace {

constexpr std::size_t kMaxBytes = 64 * 1024;
constexpr std::uint8_t kByte = '\n';

// Arguments: length, offset of the start from a 64-byte boundary, whether the byte ends the window.
template <class Search>
void measure(benchmark::State& state, Search&& search) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const auto offset = static_cast<std::size_t>(state.range(1));
  static std::vector<std::uint8_t> bytes(kMaxBytes + 128, 'a');
  const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
  std::uint8_t* window = bytes.data() + (64 - base % 64) % 64 + offset;
  std::memset(bytes.data(), 'a', bytes.size());
  if (state.range(2) != 0) {
    window[length - 1] = kByte;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(window);
    benchmark::DoNotOptimize(search(window, length));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_Sse42(benchmark::State& state) {
  if (!__builtin_cpu_supports("sse4.2")) {
    state.SkipWithError("processor lacks SSE4.2");
    return;
  }
  measure(state, [](const std::uint8_t* data, std::size_t length) {
    return zarn::byte_search::findSse42(data, length, kByte);
  });
}

void BM_Sse2(benchmark::State& state) {
  measure(state, [](const std::uint8_t* data, std::size_t length) {
    return zarn::byte_search::findSse2(data, length, kByte);
  });
}

void BM_MemchrBaseline(benchmark::State& state) {
  measure(state, [](const std::uint8_t* data, std::size_t length) { return std::memchr(data, kByte, length); });
}

void arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"length", "offset", "present"});
  for (std::int64_t length = 16; length <= static_cast<std::int64_t>(kMaxBytes); length *= 4) {
    for (std::int64_t offset : {0, 5}) {
      for (std::int64_t present : {1, 0}) {
        benchmark->Args({length, offset, present});
      }
    }
  }
}

BENCHMARK(BM_Sse42)->Apply(arguments);
BENCHMARK(BM_Sse2)->Apply(arguments);
BENCHMARK(BM_MemchrBaseline)->Apply(arguments);

}  // namespace

BENCHMARK_MAIN();
