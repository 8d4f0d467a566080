#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace bex {

// The parameter of a single-writer stream: ReserveByteCount is what its users reserve before they start
// writing (1048576 for the journal index writer's JSON text).
template <unsigned long ReserveByteCount>
struct spsc_stream_impl_traits {
  static constexpr unsigned long reserve_byte_count = ReserveByteCount;
};

namespace _spsc_stream_impl_buffer_detail {

// Makes a mapping of `capacity` bytes hold at least `count`: the first mapping is count in whole 4096-byte
// units (at least one); a larger one is twice the capacity or count, whichever is more, in whole units.
// The mapping grows where it is when the address space after it is free, else moves to a new mapping
// with the `length` bytes written so far. No memory for the first mapping ends the process.
void reserve(char*& base, std::uint64_t length, std::uint64_t& capacity, std::uint64_t count);

// Unmaps a mapping of `capacity` bytes, if any.
void release(char* base, std::uint64_t capacity) noexcept;

}  // namespace _spsc_stream_impl_buffer_detail

// The growable byte buffer behind a single-writer stream: one anonymous memory mapping that only grows,
// by remapping. For large texts built by one thread (a journal index file's JSON); the mapping is
// returned when the buffer is destroyed. One writer; no locking.
template <typename Traits>
class spsc_stream_impl_buffer {
 public:
  using traits_type = Traits;

  spsc_stream_impl_buffer() noexcept = default;
  spsc_stream_impl_buffer(const spsc_stream_impl_buffer&) = delete;
  spsc_stream_impl_buffer& operator=(const spsc_stream_impl_buffer&) = delete;
  spsc_stream_impl_buffer(spsc_stream_impl_buffer&& other) noexcept
      : _pBase(std::exchange(other._pBase, nullptr)),
        _length(std::exchange(other._length, 0)),
        _capacity(std::exchange(other._capacity, 0)) {}
  ~spsc_stream_impl_buffer() { _spsc_stream_impl_buffer_detail::release(_pBase, _capacity); }

  // Afterwards the capacity is at least count; the written bytes stay.
  void reserve(std::uint64_t count) {
    if (_capacity < count) {
      _spsc_stream_impl_buffer_detail::reserve(_pBase, _length, _capacity, count);
    }
  }

  // Appends n bytes after the written ones.
  void append(const void* bytes, std::uint64_t n) {
    reserve(_length + n);
    if (n != 0) {
      std::memcpy(_pBase + _length, bytes, n);
    }
    _length += n;
  }

  const char* data() const noexcept { return _pBase; }
  std::uint64_t length() const noexcept { return _length; }
  // The mapping's size: 0 before the first reservation, then a multiple of 4096.
  std::uint64_t capacity() const noexcept { return _capacity; }

 private:
  char* _pBase = nullptr;
  std::uint64_t _length = 0;
  std::uint64_t _capacity = 0;
};

}  // namespace bex
