#include "zarn/storage/iovec_cursor.h"

#include <bit>
#include <cstring>

namespace zarn::_zarn_file_operations_detail {

iovec_cursor::iovec_cursor(const iovec* vector, int length) : _entries(_inline), _length(length) {
  if (length > kInlineCount) {
    _heap = std::make_unique<iovec[]>(std::bit_ceil(static_cast<unsigned int>(length)));
    _entries = _heap.get();
  }
  std::memcpy(_entries, vector, sizeof(iovec) * static_cast<unsigned int>(length));
}

void iovec_cursor::advance(std::uint64_t bytes) {
  while (_length > 0 && bytes >= _entries->iov_len) {
    bytes -= _entries->iov_len;
    ++_entries;
    --_length;
  }
  if (_length > 0 && bytes > 0) {
    _entries->iov_base = static_cast<char*>(_entries->iov_base) + bytes;
    _entries->iov_len -= bytes;
  }
}

}  // namespace zarn::_zarn_file_operations_detail
