// CRC-32C of records, CRC-while-copying and the two CRC-64 hashes, each against a baseline in the same run:
// a single-stream CRC32 instruction loop and memcpy for CRC-32C, a byte-at-a-time table loop for the
// hashes. Compare the bytes_per_second counters of a pair at the same size.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/util/crc/crc64.h"
#include "zarn/crc/zarn_crc64.h"
#include "zarn/crc/zarn_crc_nosse42.h"
#include "zarn/crc/zarn_sse42.h"

namespace {

constexpr std::size_t kMaxBytes = 1 << 20;

// 64-byte aligned pseudo-random source and a destination of the same size.
struct buffers {
  buffers() : _source(kMaxBytes + 64), _destination(kMaxBytes + 64) {
    std::uint64_t state = 1;
    for (std::uint8_t& byte : _source) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      byte = static_cast<std::uint8_t>(state >> 56);
    }
  }

  static std::uint8_t* aligned(std::vector<std::uint8_t>& bytes) {
    const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
    return bytes.data() + (64 - base % 64) % 64;
  }

  const std::uint8_t* source() { return aligned(_source); }
  std::uint8_t* destination() { return aligned(_destination); }

 private:
  std::vector<std::uint8_t> _source;
  std::vector<std::uint8_t> _destination;
};

buffers& theBuffers() {
  static buffers instance;
  return instance;
}

BEX_TARGET_SSE42_PCLMUL std::uint32_t singleStream(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
  std::uint64_t reg = crc;
  for (; length >= 8; length -= 8, bytes += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    reg = _mm_crc32_u64(reg, word);
  }
  for (; length != 0; --length, ++bytes) {
    reg = _mm_crc32_u8(static_cast<std::uint32_t>(reg), *bytes);
  }
  return static_cast<std::uint32_t>(reg);
}

template <class Run>
void measure(benchmark::State& state, Run&& run) {
  const auto length = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    run(length);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void BM_Crc32(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source();
  measure(state, [&](std::uint32_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    zarn::crc_sse42::crc32(src, length, crc);
    benchmark::DoNotOptimize(crc);
  });
}

void BM_Crc32SingleStreamBaseline(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source();
  measure(state, [&](std::uint32_t length) { benchmark::DoNotOptimize(singleStream(src, length, 0xFFFFFFFFu)); });
}

void BM_Crc32AndCopy(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source();
  std::uint8_t* dst = theBuffers().destination();
  measure(state, [&](std::uint32_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    zarn::crc_sse42::crc32_and_copy(dst, src, length, crc);
    benchmark::DoNotOptimize(crc);
    benchmark::ClobberMemory();
  });
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source();
  std::uint8_t* dst = theBuffers().destination();
  measure(state, [&](std::uint32_t length) {
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, length);
    benchmark::ClobberMemory();
  });
}

void BM_Crc32Portable(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source();
  measure(state, [&](std::uint32_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    zarn::crc_nosse42::crc32(src, length, crc);
    benchmark::DoNotOptimize(crc);
  });
}

void BM_FieldPathCrc64(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source() + 3;
  measure(state, [&](std::uint32_t length) { benchmark::DoNotOptimize(_crc64_util::crc64(src, length, 0)); });
}

void BM_FieldPathCrc64BytewiseBaseline(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source() + 3;
  const auto& table = _crc64_util::crc64_tables[0];
  measure(state, [&](std::uint32_t length) {
    std::uint64_t reg = ~0ull;
    for (std::uint32_t i = 0; i < length; ++i) {
      reg = (reg >> 8) ^ table[(reg ^ src[i]) & 0xFF];
    }
    benchmark::DoNotOptimize(~reg);
  });
}

void BM_NameHash(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source() + 3;
  measure(state, [&](std::uint32_t length) { benchmark::DoNotOptimize(zarn::crc::crc64(src, length, ~0ull)); });
}

void BM_NameHashBytewiseBaseline(benchmark::State& state) {
  const std::uint8_t* src = theBuffers().source() + 3;
  const auto& table = zarn::crc::crc_tables<0u>::jones_crc64;
  measure(state, [&](std::uint32_t length) {
    std::uint64_t reg = ~0ull;
    for (std::uint32_t i = 0; i < length; ++i) {
      reg = (reg >> 8) ^ table[(reg ^ src[i]) & 0xFF];
    }
    benchmark::DoNotOptimize(reg);
  });
}

BENCHMARK(BM_Crc32)->RangeMultiplier(4)->Range(64, kMaxBytes);
BENCHMARK(BM_Crc32SingleStreamBaseline)->RangeMultiplier(4)->Range(64, kMaxBytes);
BENCHMARK(BM_Crc32AndCopy)->RangeMultiplier(4)->Range(64, kMaxBytes);
BENCHMARK(BM_MemcpyBaseline)->RangeMultiplier(4)->Range(64, kMaxBytes);
BENCHMARK(BM_Crc32Portable)->RangeMultiplier(4)->Range(64, kMaxBytes);
void hashLengths(benchmark::internal::Benchmark* benchmark) {
  for (int length : {8, 16, 32, 64, 256, 1024, 4096, 65536}) {
    benchmark->Arg(length);
  }
}

BENCHMARK(BM_FieldPathCrc64)->Apply(hashLengths);
BENCHMARK(BM_FieldPathCrc64BytewiseBaseline)->Apply(hashLengths);
BENCHMARK(BM_NameHash)->Apply(hashLengths);
BENCHMARK(BM_NameHashBytewiseBaseline)->Apply(hashLengths);

}  // namespace

BENCHMARK_MAIN();
