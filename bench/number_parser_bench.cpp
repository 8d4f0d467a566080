// The JSON number parser against std::from_chars and strtod over the same corpora, in the same run.
// Each corpus is one JSON array body of numbers of one shape; every converter reads every number.

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "zarn/core/zarn_number_parser.h"

namespace {

enum class shape {
  small_integer,
  large_integer,
  price,
  scientific,
  long_mantissa,
};

struct corpus {
  std::string text;
  std::vector<size_t> starts;
};

std::string numberOfShape(shape kind, std::mt19937_64& random) {
  char text[64];
  switch (kind) {
    case shape::small_integer:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(random() % 20000) - 5000);
      break;
    case shape::large_integer:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(random() >> (1 + random() % 12)));
      break;
    case shape::price:
      std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(random() % 100000),
                    static_cast<unsigned long long>(random() % 100));
      break;
    case shape::scientific:
      std::snprintf(text, sizeof text, "%.*e", static_cast<int>(random() % 9),
                    (1 + static_cast<double>(random() % 9000) / 1000) * (random() % 2 ? 1 : -1) *
                        std::pow(10.0, static_cast<double>(random() % 61) - 30));
      break;
    case shape::long_mantissa: {
      const double value = std::bit_cast<double>((random() >> 12) | (uint64_t{1023 + random() % 8} << 52));
      const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
      *end.ptr = '\0';
      break;
    }
  }
  return text;
}

const corpus& corpusOf(shape kind) {
  static std::vector<corpus> corpora = [] {
    std::vector<corpus> all;
    for (shape kind :
         {shape::small_integer, shape::large_integer, shape::price, shape::scientific, shape::long_mantissa}) {
      std::mt19937_64 random(42 + static_cast<int>(kind));
      corpus c;
      for (int i = 0; i < 4096; ++i) {
        c.starts.push_back(c.text.size());
        c.text += numberOfShape(kind, random);
        c.text += ',';
      }
      all.push_back(std::move(c));
    }
    return all;
  }();
  return corpora[static_cast<size_t>(kind)];
}

void BM_ZarnNumberParser(benchmark::State& state, shape kind) {
  const corpus& c = corpusOf(kind);
  char buffer[zarn::zarn_number_parse_state::buffer_size];
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t start : c.starts) {
      zarn::zarn_number_parse_state parse{};
      parse.input = c.text.data() + start;
      parse.text = parse.input;
      parse.buffer = buffer;
      benchmark::DoNotOptimize(zarn::zarn_number_parser::parse(parse));
      sum += parse.value + parse.textLength;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.starts.size()));
}

// from_chars into the type that fits the corpus: int64_t for integers, double for the rest.
void BM_FromChars(benchmark::State& state, shape kind) {
  const corpus& c = corpusOf(kind);
  const char* last = c.text.data() + c.text.size();
  const bool integers = kind == shape::small_integer || kind == shape::large_integer;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t start : c.starts) {
      if (integers) {
        int64_t value = 0;
        benchmark::DoNotOptimize(std::from_chars(c.text.data() + start, last, value));
        sum += static_cast<uint64_t>(value);
      } else {
        double value = 0;
        benchmark::DoNotOptimize(std::from_chars(c.text.data() + start, last, value));
        sum += std::bit_cast<uint64_t>(value);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.starts.size()));
}

void BM_FromCharsDouble(benchmark::State& state, shape kind) {
  const corpus& c = corpusOf(kind);
  const char* last = c.text.data() + c.text.size();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t start : c.starts) {
      double value = 0;
      benchmark::DoNotOptimize(std::from_chars(c.text.data() + start, last, value));
      sum += std::bit_cast<uint64_t>(value);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.starts.size()));
}

void BM_Strtod(benchmark::State& state, shape kind) {
  const corpus& c = corpusOf(kind);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t start : c.starts) {
      char* end = nullptr;
      const double value = std::strtod(c.text.data() + start, &end);
      benchmark::DoNotOptimize(end);
      sum += std::bit_cast<uint64_t>(value);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.starts.size()));
}

#define ZARN_NUMBER_BENCHMARKS(converter)                            \
  BENCHMARK_CAPTURE(converter, small_integer, shape::small_integer); \
  BENCHMARK_CAPTURE(converter, large_integer, shape::large_integer); \
  BENCHMARK_CAPTURE(converter, price, shape::price);                 \
  BENCHMARK_CAPTURE(converter, scientific, shape::scientific);       \
  BENCHMARK_CAPTURE(converter, long_mantissa, shape::long_mantissa)

ZARN_NUMBER_BENCHMARKS(BM_ZarnNumberParser);
ZARN_NUMBER_BENCHMARKS(BM_FromChars);
ZARN_NUMBER_BENCHMARKS(BM_FromCharsDouble);
ZARN_NUMBER_BENCHMARKS(BM_Strtod);

}  // namespace

BENCHMARK_MAIN();
