#include "zarn/storage/zarn_stream_deflater.h"

namespace zarn {

namespace {
constexpr std::uint64_t kInitialByteCount = 131072;
constexpr std::uint64_t kSyncInterval = 4096;
}  // namespace

zarn_stream_deflater::~zarn_stream_deflater() {
  buffer._unmap();
  if (backEnd == nullptr) return;
  backEnd->deflate_end();
  delete backEnd;
}

void zarn_stream_deflater::init(zarn_compression_type type) {
  if (backEnd != nullptr) return;
  backEnd = zarn_stream_compression::_zarn_stream_compression_detail::createBackEnd(
      type, &zarn_stream_compression::stream_impl::deflate_init);
  if (backEnd != nullptr) isFlushSupported = backEnd->isFlushSupported();
  buffer.reserve(kInitialByteCount);
  syncMark = 0;
  taken = 0;
  buffer.used = 0;
  totalInput = 0;
}

std::int64_t zarn_stream_deflater::deflate(const char* data, std::uint64_t length, bool flushRequested) {
  using namespace zarn_stream_compression;
  if (backEnd == nullptr || !buffer.isMapped()) return -1;
  std::uint64_t consumed = 0;
  for (;;) {
    int mode = flush_none;
    if (flushRequested || syncMark + kSyncInterval < totalInput + length) {
      mode = flush_sync;
      syncMark = totalInput + length;
    }
    stream_in_buffer in{data + consumed, length - consumed, 0};
    stream_out_buffer out{buffer.data + buffer.used, 0, buffer.capacity - buffer.used};
    const int result = backEnd->deflate(in, mode, out);
    if (result != result_done && result != result_out_of_space && result != result_output_full) return -1;
    consumed += in.consumed;
    totalInput += in.consumed;
    buffer.used += out.produced;
    if (consumed == length && result != result_output_full) break;
    const std::uint64_t bound = backEnd->getMaxRequiredByteCount(length);
    buffer.reserve(buffer.capacity < bound ? bound : buffer.capacity * 2);
  }
  if (flushRequested) flush();
  return static_cast<std::int64_t>(consumed);
}

void zarn_stream_deflater::flush() {
  using namespace zarn_stream_compression;
  if (backEnd == nullptr || !buffer.isMapped()) return;
  for (;;) {
    stream_out_buffer out{buffer.data + buffer.used, 0, buffer.capacity - buffer.used};
    const int result = backEnd->flush(out);
    if (result == result_failed) return;
    buffer.used += out.produced;
    if (result == result_done) return;
    buffer.reserve(buffer.capacity + backEnd->deflateByteCount());
  }
}

}  // namespace zarn
