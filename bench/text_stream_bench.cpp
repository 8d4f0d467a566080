// Streaming numbers into text: bex::string_ostr_stream against std::to_chars into a flat buffer (the lower
// bound: no growth, no NUL) and against std::ostringstream (the standard stream machinery).

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "toolkit/util/ostr_stream.h"

namespace {

constexpr std::size_t batch = 1024;

// Integers of every length from 1 to 20 digits, signed and unsigned alike.
const std::vector<std::uint64_t>& integers() {
  static const std::vector<std::uint64_t> values = [] {
    std::mt19937_64 random(1);
    std::vector<std::uint64_t> v(batch);
    for (auto& value : v) value = random() >> (random() % 64);
    return v;
  }();
  return values;
}

// Doubles of mixed magnitudes: prices, ratios and large and tiny values.
const std::vector<double>& doubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 25);
    std::vector<double> v(batch);
    for (std::size_t i = 0; i < batch; ++i) {
      v[i] = i % 4 == 0 ? std::round(mantissa(random) * 10000.0) / 100.0
                        : mantissa(random) * std::pow(10.0, exponent(random));
    }
    return v;
  }();
  return values;
}

template <typename T>
void ostrStream(benchmark::State& state, const std::vector<T>& values) {
  bex::string_ostr_stream out(4096);
  for (auto _ : state) {
    out.clear();
    for (const T value : values) out << value << ' ';
    benchmark::DoNotOptimize(out.asString().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename T>
void toChars(benchmark::State& state, const std::vector<T>& values) {
  std::vector<char> buffer(values.size() * 32);
  for (auto _ : state) {
    char* out = buffer.data();
    for (const T value : values) {
      out = std::to_chars(out, buffer.data() + buffer.size(), value).ptr;
      *out++ = ' ';
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename T>
void ostringstream(benchmark::State& state, const std::vector<T>& values) {
  std::ostringstream out;
  out.precision(17);
  for (auto _ : state) {
    out.str(std::string());
    for (const T value : values) out << value << ' ';
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void BM_Integers_StringOstrStream(benchmark::State& state) { ostrStream(state, integers()); }
void BM_Integers_ToChars(benchmark::State& state) { toChars(state, integers()); }
void BM_Integers_Ostringstream(benchmark::State& state) { ostringstream(state, integers()); }
void BM_Doubles_StringOstrStream(benchmark::State& state) { ostrStream(state, doubles()); }
void BM_Doubles_ToChars(benchmark::State& state) { toChars(state, doubles()); }
void BM_Doubles_Ostringstream(benchmark::State& state) { ostringstream(state, doubles()); }

// Building a whole text from scratch: a fresh stream per text, so block growth is included.
void BM_FreshStreamPerText(benchmark::State& state) {
  const auto& values = integers();
  for (auto _ : state) {
    bex::string_ostr_stream out(64);
    for (std::size_t i = 0; i < 16; ++i) out << "field=" << values[i] << ';';
    benchmark::DoNotOptimize(out.asString().data());
  }
}

void BM_FreshOstringstreamPerText(benchmark::State& state) {
  const auto& values = integers();
  for (auto _ : state) {
    std::ostringstream out;
    for (std::size_t i = 0; i < 16; ++i) out << "field=" << values[i] << ';';
    benchmark::DoNotOptimize(out.tellp());
  }
}

}  // namespace

BENCHMARK(BM_Integers_StringOstrStream);
BENCHMARK(BM_Integers_ToChars);
BENCHMARK(BM_Integers_Ostringstream);
BENCHMARK(BM_Doubles_StringOstrStream);
BENCHMARK(BM_Doubles_ToChars);
BENCHMARK(BM_Doubles_Ostringstream);
BENCHMARK(BM_FreshStreamPerText);
BENCHMARK(BM_FreshOstringstreamPerText);

BENCHMARK_MAIN();
