#include "zarn/storage/zarn_stream_inflater.h"

#include <algorithm>
#include <cstring>

namespace zarn {

namespace {
constexpr std::uint64_t kInitialByteCount = 131072;
constexpr std::uint64_t kCapacityErrorGrowth = 131072;
}  // namespace

zarn_stream_inflater::~zarn_stream_inflater() {
  buffer._unmap();
  if (backEnd == nullptr) return;
  backEnd->inflate_end();
  delete backEnd;
}

bool zarn_stream_inflater::init(zarn_compression_type type) {
  if (backEnd != nullptr) return true;
  backEnd = zarn_stream_compression::_zarn_stream_compression_detail::createBackEnd(
      type, &zarn_stream_compression::stream_impl::inflate_init);
  if (backEnd == nullptr) return false;
  buffer.reserve(kInitialByteCount);
  return true;
}

std::int64_t zarn_stream_inflater::inflate(const char* data, std::uint64_t length, bool flush) {
  return inflate(data, length, buffer, flush);
}

bool zarn_stream_inflater::_grow(inflate_buffer& target, std::uint64_t byteCount) const {
  if (target.used >= _maxOutputByteCount) return false;
  target.reserve(byteCount);
  return true;
}

std::int64_t zarn_stream_inflater::inflate(const char* data, std::uint64_t length, inflate_buffer& target, bool flush) {
  using namespace zarn_stream_compression;
  if (backEnd == nullptr || !target.isMapped()) return -1;
  if (length == 0) return 0;
  std::uint64_t consumed = 0;
  for (;;) {
    if (target.taken != 0) {
      std::memmove(target.data, target.data + target.taken, target.used - target.taken);
      target.used -= target.taken;
      target.taken = 0;
    }
    if (target.used == target.capacity && !_grow(target, std::max(target.used + backEnd->inflateByteCount(), length))) {
      return -1;
    }
    stream_in_buffer in{data + consumed, length - consumed, 0};
    stream_out_buffer out{target.data + target.used, 0, target.capacity - target.used};
    const int result = backEnd->inflate(in, flush ? flush_sync : flush_none, out);
    if (result == result_done) {
      target.used += out.produced;
      consumed += in.consumed;
      if (target.used > _maxOutputByteCount) return -1;
      if (consumed == length || !flush) return static_cast<std::int64_t>(consumed);
      if (!_grow(target, std::max(target.capacity + backEnd->inflateByteCount(), length))) return -1;
    } else if (result == result_out_of_space) {
      consumed += backEnd->handleCapacityError(out, in, target);
      if (!_grow(target, std::max(target.capacity + kCapacityErrorGrowth, length))) return -1;
    } else {
      return -1;
    }
  }
}

}  // namespace zarn
