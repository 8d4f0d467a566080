#include "toolkit/logger/log_stream_buffer.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "toolkit/memory/log_stream_allocator.h"
#include "toolkit/util/fast_itoa.h"
#include "toolkit/util/ostr_stream.h"

namespace bex {

namespace {

constexpr std::size_t roundUpTo128(std::size_t bytes) { return bytes <= 128 ? 128 : (bytes + 127) & ~std::size_t(127); }

}  // namespace

log_stream_buffer::log_stream_buffer(log_stream_buffer&& other) noexcept
    : _pData(std::exchange(other._pData, nullptr)),
      _length(std::exchange(other._length, 0)),
      _capacity(std::exchange(other._capacity, 0)) {}

log_stream_buffer& log_stream_buffer::operator=(log_stream_buffer&& other) noexcept {
  if (this != &other) {
    release();
    _pData = std::exchange(other._pData, nullptr);
    _length = std::exchange(other._length, 0);
    _capacity = std::exchange(other._capacity, 0);
  }
  return *this;
}

void log_stream_buffer::reserve(std::size_t bytes) {
  if (_capacity >= bytes) return;
  if (_capacity == 0) {
    const std::size_t size = roundUpTo128(bytes);
    _pData = static_cast<unsigned char*>(log_stream_allocator::allocate(size));
    _capacity = size;
    return;
  }
  const std::size_t size = roundUpTo128(bytes > 2 * _capacity ? bytes : 2 * _capacity);
  _pData = static_cast<unsigned char*>(log_stream_allocator::reallocate(_pData, size));
  _capacity = size;
}

void log_stream_buffer::release() {
  std::atomic_ref<std::uint64_t> capacity(_capacity);
  if (capacity.load(std::memory_order_relaxed) == 0) return;
  if (capacity.exchange(0, std::memory_order_acq_rel) == 0) return;
  log_stream_allocator::deallocate(_pData);
  _pData = nullptr;
  _length = 0;
}

void log_stream_buffer::append(const void* data, std::size_t length) {
  if (length == 0) return;
  reserve(_length + length);
  std::memcpy(_pData + _length, data, length);
  _length += length;
}

void log_stream_buffer::append(const char* text) { append(text, std::strlen(text)); }

void log_stream_buffer::append(const base::pretty_byte_count& count) {
  reserve(_length + _ostr_stream_detail::max_byte_count_text);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(_ostr_stream_detail::writeByteCount(start, count.byteCount(), count.isEnhanced()) - start);
}

template <>
void log_stream_buffer::append_intrinsic<unsigned long>(unsigned long value) {
  reserve(_length + 20);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(fast_itoa::ltoa(start, value) - start);
}

template <>
void log_stream_buffer::append_intrinsic<unsigned int>(unsigned int value) {
  reserve(_length + 10);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(fast_itoa::itoa(start, value) - start);
}

template <>
void log_stream_buffer::append_intrinsic<long>(long value) {
  reserve(_length + 21);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(fast_itoa::ltoaSigned(start, value) - start);
}

template <>
void log_stream_buffer::append_intrinsic<int>(int value) {
  reserve(_length + 11);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(fast_itoa::itoaSigned(start, value) - start);
}

template <>
void log_stream_buffer::append_intrinsic<double>(double value) {
  reserve(_length + _ostr_stream_detail::max_double_text);
  char* start = reinterpret_cast<char*>(_pData + _length);
  _length += std::size_t(_ostr_stream_detail::writeDouble(start, value) - start);
}

}  // namespace bex
