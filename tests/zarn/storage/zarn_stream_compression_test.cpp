#include "zarn/storage/zarn_stream_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <random>
#include <string>

#include "zarn/storage/zarn_compression_type.h"
#include "zarn/storage/zarn_stream_deflater.h"
#include "zarn/storage/zarn_stream_inflater.h"

namespace {

using namespace zarn;
using zarn_stream_compression::is_inflatable;

// Text-like bytes that compress, with some noise.
std::string sampleBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  static const char* const words[] = {"topic", "/orders/", "{\"id\":", ",\"price\":", "sow", "zarn", "  "};
  std::string out;
  while (out.size() < size) {
    out += words[random() % 7];
    out += static_cast<char>('0' + random() % 10);
  }
  out.resize(size);
  return out;
}

std::string pending(const zarn_stream_deflater& deflater) {
  return std::string(deflater.buffer.data + deflater.taken, deflater.buffer.used - deflater.taken);
}

std::string output(const inflate_buffer& buffer) {
  return std::string(buffer.data + buffer.taken, buffer.used - buffer.taken);
}

// Raw-deflates `text` in one call, ending the stream when `finish` is set.
std::string rawDeflate(const std::string& text, bool finish) {
  z_stream stream{};
  deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

TEST(compression_type, NamesAndTexts) {
  EXPECT_EQ(getCompressionType("zlib", 4), compression_zlib);
  EXPECT_EQ(getCompressionType("zstd", 4), compression_zstd);
  for (const char* text : {"ZSTD", "zlibx", "", "zst"}) {
    EXPECT_EQ(getCompressionType(text, std::strlen(text)), compression_none) << text;
  }
  EXPECT_EQ(getCompressionType(nullptr, 4), compression_none);
  EXPECT_EQ(std::string(getCompressionType(compression_none).c_str()), "zlib");
  EXPECT_EQ(std::string(getCompressionType(compression_zstd).c_str()), "zstd");
}

class stream_round_trip : public ::testing::TestWithParam<zarn_compression_type> {};

TEST_P(stream_round_trip, RandomChunksInflateToTheOriginalBytes) {
  std::mt19937 random(7);
  zarn_stream_deflater deflater;
  deflater.init(GetParam());
  zarn_stream_inflater inflater;
  ASSERT_TRUE(inflater.init(GetParam()));
  std::string sent;
  std::string received;
  for (int message = 0; message < 40; ++message) {
    const std::string bytes = sampleBytes(random() % 20000, static_cast<unsigned>(message));
    sent += bytes;
    ASSERT_EQ(deflater.deflate(bytes.data(), bytes.size(), true), static_cast<std::int64_t>(bytes.size()));
    const std::string compressed = pending(deflater);
    deflater.taken = deflater.buffer.used = deflater.totalInput = deflater.syncMark = 0;
    // The peer receives the compressed bytes in pieces of any size.
    for (std::size_t at = 0; at < compressed.size();) {
      const std::size_t piece = std::min<std::size_t>(compressed.size() - at, 1 + random() % 3000);
      ASSERT_EQ(inflater.inflate(compressed.data() + at, piece, true), static_cast<std::int64_t>(piece));
      at += piece;
    }
    received += output(inflater.buffer);
    inflater.buffer.taken = inflater.buffer.used;
  }
  EXPECT_EQ(received, sent);
}

TEST_P(stream_round_trip, IncompressibleInputGrowsTheBuffer) {
  std::mt19937 random(3);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  zarn_stream_deflater deflater;
  deflater.init(GetParam());
  ASSERT_EQ(deflater.deflate(bytes.data(), bytes.size(), true), static_cast<std::int64_t>(bytes.size()));
  EXPECT_GT(deflater.buffer.capacity, 131072u);
  zarn_stream_inflater inflater;
  inflater.init(GetParam());
  const std::string compressed = pending(deflater);
  ASSERT_EQ(inflater.inflate(compressed.data(), compressed.size(), true), static_cast<std::int64_t>(compressed.size()));
  EXPECT_EQ(output(inflater.buffer), bytes);
}

TEST_P(stream_round_trip, OutputPastTheCapFailsTheStream) {
  const std::string zeros(8 << 20, '\0');
  zarn_stream_deflater deflater;
  deflater.init(GetParam());
  deflater.deflate(zeros.data(), zeros.size(), true);
  const std::string bomb = pending(deflater);
  zarn_stream_inflater inflater;
  inflater.init(GetParam());
  inflater.setMaxOutputByteCount(1 << 20);
  EXPECT_EQ(inflater.inflate(bomb.data(), bomb.size(), true), -1);
  EXPECT_LE(inflater.buffer.capacity, (1u << 20) + (1u << 18));
}

INSTANTIATE_TEST_SUITE_P(types, stream_round_trip, ::testing::Values(compression_zlib, compression_zstd));

TEST(stream_deflater, OutputIsReadableByTheLibrariesOneShotDecoders) {
  const std::string text = sampleBytes(50000, 1);
  zarn_stream_deflater zlib;
  zlib.init(compression_zlib);
  zlib.deflate(text.data(), text.size(), true);
  std::string raw = pending(zlib);
  z_stream stream{};
  inflateInit2(&stream, -15);
  std::string inflated(text.size(), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
  stream.avail_out = static_cast<uInt>(inflated.size());
  EXPECT_EQ(inflate(&stream, Z_SYNC_FLUSH), Z_OK);
  EXPECT_EQ(stream.avail_out, 0u);
  inflateEnd(&stream);
  EXPECT_EQ(inflated, text);

  zarn_stream_deflater zstd;
  zstd.init(compression_zstd);
  zstd.deflate(text.data(), text.size(), true);
  const std::string frame = pending(zstd);
  ZSTD_DStream* decoder = ZSTD_createDStream();
  std::string decoded(text.size(), '\0');
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  ZSTD_outBuffer out{decoded.data(), decoded.size(), 0};
  EXPECT_FALSE(ZSTD_isError(ZSTD_decompressStream(decoder, &out, &in)));
  ZSTD_freeDStream(decoder);
  EXPECT_EQ(out.pos, text.size());
  EXPECT_EQ(decoded, text);
}

TEST(stream_deflater, ASyncFlushIsForcedAfter4096BytesOfInput) {
  zarn_stream_deflater deflater;
  deflater.init(compression_zlib);
  const std::string small = sampleBytes(10, 2);
  deflater.deflate(small.data(), small.size(), false);
  EXPECT_EQ(deflater.syncMark, 0u);
  const std::string large = sampleBytes(5000, 3);
  deflater.deflate(large.data(), large.size(), false);
  EXPECT_EQ(deflater.syncMark, 5010u);
  // Everything so far can be inflated without waiting for more.
  zarn_stream_inflater inflater;
  inflater.init(compression_zlib);
  const std::string compressed = pending(deflater);
  inflater.inflate(compressed.data(), compressed.size(), true);
  EXPECT_EQ(output(inflater.buffer), small + large);
}

TEST(stream_deflater, DeflateWithoutInitFails) {
  zarn_stream_deflater deflater;
  EXPECT_EQ(deflater.deflate("x", 1, true), -1);
}

TEST(stream_inflater, APartialInflateIsCompletedByTheNextCall) {
  const std::string text = sampleBytes(300000, 4);
  const std::string compressed = rawDeflate(text, false);
  zarn_stream_inflater inflater;
  inflater.init(compression_zlib);
  inflater.buffer.used = inflater.buffer.capacity - 100;  // nearly full
  inflater.buffer.taken = 0;
  std::memset(inflater.buffer.data, 'p', inflater.buffer.used);
  const std::int64_t first = inflater.inflate(compressed.data(), compressed.size(), false);
  ASSERT_GT(first, 0);
  ASSERT_LT(first, static_cast<std::int64_t>(compressed.size()));
  // The owner takes the bytes it had; the next call moves the rest to the front.
  inflater.buffer.taken = inflater.buffer.capacity - 100;
  const std::int64_t second = inflater.inflate(compressed.data() + first, compressed.size() - first, true);
  EXPECT_EQ(first + second, static_cast<std::int64_t>(compressed.size()));
  EXPECT_EQ(output(inflater.buffer), text);
  EXPECT_EQ(inflater.buffer.taken, 0u);
}

TEST(stream_inflater, TheEndOfADeflateStreamIsAnError) {
  const std::string finished = rawDeflate("done", true);
  zarn_stream_inflater inflater;
  inflater.init(compression_zlib);
  EXPECT_EQ(inflater.inflate(finished.data(), finished.size(), true), -1);
}

TEST(stream_detection, MagicNumbersAndProbes) {
  zarn_compression_type type = compression_none;
  const char zstdStart[] = {'\x28', '\xB5', '\x2F', '\xFD'};
  EXPECT_TRUE(is_inflatable(zstdStart, 4, {}, type));  // accept is never called
  EXPECT_EQ(type, compression_zstd);

  const std::string deflated = rawDeflate("{\"c\":\"p\"}", false);
  std::string seen;
  type = compression_none;
  EXPECT_TRUE(is_inflatable(
      deflated.data(), deflated.size(),
      [&](const char* bytes, std::uint64_t n) {
        seen.assign(bytes, n);
        return true;
      },
      type));
  EXPECT_EQ(seen, "{\"c\":\"p\"}");
  EXPECT_EQ(type, compression_zlib);
  EXPECT_FALSE(is_inflatable(
      deflated.data(), deflated.size(), [](const char*, std::uint64_t) { return false; }, type));
  EXPECT_FALSE(is_inflatable(
      "\xff\xff\xff", 3, [](const char*, std::uint64_t) { return true; }, type));
  EXPECT_THROW(is_inflatable(deflated.data(), deflated.size(), {}, type), std::bad_function_call);
}

TEST(stream_handles, HandlesWrapInitialisedBackEnds) {
  for (zarn_compression_type t : {compression_zlib, compression_zstd}) {
    const std::uint64_t deflate = zarn_stream_compression::deflate_init(t);
    const std::uint64_t inflate = zarn_stream_compression::inflate_init(t);
    ASSERT_NE(deflate, 0u);
    ASSERT_NE(inflate, 0u);
    EXPECT_EQ(zarn_stream_compression::inflateByteCount(inflate), 131072u);
    EXPECT_EQ(zarn_stream_compression::deflateByteCount(deflate), t == compression_zstd ? 131072u : 4096u);
    zarn_stream_compression::deflate_end(deflate);
    zarn_stream_compression::inflate_end(inflate);
  }
  zarn_stream_compression::deflate_end(0);
}

}  // namespace
