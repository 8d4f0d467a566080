// Building a large text in pieces, as the journal index writer builds its JSON: the mapped
// bex::spsc_stream_impl_buffer, which grows by remapping, against std::string. Both start empty, so
// growth is measured too; a second pair starts from the users' reservation of 1 MiB.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "toolkit/util/spsc_stream_impl_buffer.h"

namespace {

using buffer = bex::spsc_stream_impl_buffer<bex::spsc_stream_impl_traits<1048576>>;

constexpr char kPiece[] = "{\"journal\":\"journal.000000017.journal\",\"first\":123456789,\"last\":987654321},";
constexpr std::uint64_t kPieceLength = sizeof kPiece - 1;

template <typename Text>
void append(Text& text) {
  text.append(kPiece, kPieceLength);
}

template <typename Text>
void reserve(Text& text, std::uint64_t bytes) {
  text.reserve(bytes);
}

template <typename Text>
void BM_BuildText(benchmark::State& state) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(state.range(0));
  const bool reserved = state.range(1) != 0;
  for (auto _ : state) {
    Text text;
    if (reserved) {
      reserve(text, buffer::traits_type::reserve_byte_count);
    }
    for (std::uint64_t written = 0; written < bytes; written += kPieceLength) {
      append(text);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long bytes : {64L << 10, 1L << 20, 16L << 20}) {
    b->Args({bytes, 0});
    b->Args({bytes, 1});
  }
}

BENCHMARK(BM_BuildText<buffer>)->Apply(sizes);
BENCHMARK(BM_BuildText<std::string>)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
