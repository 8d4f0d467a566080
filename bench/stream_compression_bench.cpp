// The connection stream deflater and inflater against the libraries' one-shot calls at the same level in
// the same run: compress2 (level 1) and ZSTD_compress (level 1) for compression, uncompress and
// ZSTD_decompress for decompression. Compare the bytes_per_second counters of a pair at the same size; the
// stream forms pay for a sync flush per message and the one-shots for building a fresh context per call.
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zarn/storage/zarn_stream_deflater.h"
#include "zarn/storage/zarn_stream_inflater.h"

namespace {

// JSON-like messages with varying numbers: compressible, as connection traffic is.
std::string messages(std::size_t size) {
  std::mt19937 random(11);
  std::string out;
  while (out.size() < size) {
    out += "{\"c\":\"p\",\"t\":\"/orders/" + std::to_string(random() % 100) +
           "\",\"price\":" + std::to_string(random() % 100000) + ",\"qty\":" + std::to_string(random() % 1000) + "}\n";
  }
  out.resize(size);
  return out;
}

// Consecutive pieces of a long run of messages, so that a stream never sees the same bytes twice in its
// window and the one-shot calls get the same pieces.
class message_pieces {
 public:
  explicit message_pieces(std::size_t pieceSize) : _size(pieceSize), _text(messages(kPieces * pieceSize)) {}
  const char* next() {
    const char* piece = _text.data() + _next * _size;
    _next = (_next + 1) % kPieces;
    return piece;
  }
  std::size_t size() const { return _size; }

 private:
  static constexpr std::size_t kPieces = 64;
  std::size_t _size;
  std::string _text;
  std::size_t _next = 0;
};

void streamDeflate(benchmark::State& state, zarn::zarn_compression_type type) {
  message_pieces input(static_cast<std::size_t>(state.range(0)));
  zarn::zarn_stream_deflater deflater;
  deflater.init(type);
  for (auto _ : state) {
    benchmark::DoNotOptimize(deflater.deflate(input.next(), input.size(), true));
    deflater.buffer.used = deflater.taken = deflater.totalInput = deflater.syncMark = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void streamInflate(benchmark::State& state, zarn::zarn_compression_type type) {
  message_pieces input(static_cast<std::size_t>(state.range(0)));
  // One stream of consecutive pieces, so every call continues where the previous one ended.
  zarn::zarn_stream_deflater deflater;
  deflater.init(type);
  std::vector<std::string> frames;
  for (int i = 0; i < 64; ++i) {
    deflater.deflate(input.next(), input.size(), true);
    frames.emplace_back(deflater.buffer.data, deflater.buffer.used);
    deflater.buffer.used = 0;
  }
  zarn::zarn_stream_inflater inflater;
  inflater.init(type);
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == frames.size()) {
      state.PauseTiming();
      inflater.~zarn_stream_inflater();
      new (&inflater) zarn::zarn_stream_inflater();
      inflater.init(type);
      next = 0;
      state.ResumeTiming();
    }
    const std::string& frame = frames[next++];
    benchmark::DoNotOptimize(inflater.inflate(frame.data(), frame.size(), true));
    inflater.buffer.used = inflater.buffer.taken = 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_StreamDeflateZlib(benchmark::State& state) { streamDeflate(state, zarn::compression_zlib); }
void BM_StreamDeflateZstd(benchmark::State& state) { streamDeflate(state, zarn::compression_zstd); }
void BM_StreamInflateZlib(benchmark::State& state) { streamInflate(state, zarn::compression_zlib); }
void BM_StreamInflateZstd(benchmark::State& state) { streamInflate(state, zarn::compression_zstd); }

void BM_Compress2Level1(benchmark::State& state) {
  message_pieces input(static_cast<std::size_t>(state.range(0)));
  std::vector<Bytef> output(compressBound(input.size()));
  for (auto _ : state) {
    uLongf length = output.size();
    benchmark::DoNotOptimize(
        compress2(output.data(), &length, reinterpret_cast<const Bytef*>(input.next()), input.size(), 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ZstdCompressLevel1(benchmark::State& state) {
  message_pieces input(static_cast<std::size_t>(state.range(0)));
  std::vector<char> output(ZSTD_compressBound(input.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZSTD_compress(output.data(), output.size(), input.next(), input.size(), 1));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Uncompress(benchmark::State& state) {
  const std::string input = messages(static_cast<std::size_t>(state.range(0)));
  std::vector<Bytef> compressed(compressBound(input.size()));
  uLongf compressedLength = compressed.size();
  compress2(compressed.data(), &compressedLength, reinterpret_cast<const Bytef*>(input.data()), input.size(), 1);
  std::vector<Bytef> output(input.size());
  for (auto _ : state) {
    uLongf length = output.size();
    benchmark::DoNotOptimize(uncompress(output.data(), &length, compressed.data(), compressedLength));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ZstdDecompress(benchmark::State& state) {
  const std::string input = messages(static_cast<std::size_t>(state.range(0)));
  std::vector<char> compressed(ZSTD_compressBound(input.size()));
  const std::size_t compressedLength =
      ZSTD_compress(compressed.data(), compressed.size(), input.data(), input.size(), 1);
  std::vector<char> output(input.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZSTD_decompress(output.data(), output.size(), compressed.data(), compressedLength));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

}  // namespace

BENCHMARK(BM_StreamDeflateZlib)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Compress2Level1)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StreamDeflateZstd)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ZstdCompressLevel1)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StreamInflateZlib)->Arg(4096)->Arg(65536);
BENCHMARK(BM_Uncompress)->Arg(4096)->Arg(65536);
BENCHMARK(BM_StreamInflateZstd)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ZstdDecompress)->Arg(4096)->Arg(65536);
BENCHMARK_MAIN();
