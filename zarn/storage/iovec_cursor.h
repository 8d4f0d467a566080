#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <memory>

namespace zarn::_zarn_file_operations_detail {

// A working copy of a write vector that a resumed write advances in place: entries written whole are
// dropped and the first partly written entry is shortened. Vectors of up to 64 entries stay inline; larger
// ones use a heap array whose capacity is the next power of two.
class iovec_cursor {
 public:
  iovec_cursor(const iovec* vector, int length);
  iovec_cursor(const iovec_cursor&) = delete;
  iovec_cursor& operator=(const iovec_cursor&) = delete;

  // Skips `bytes` from the front.
  void advance(std::uint64_t bytes);
  const iovec* data() const { return _entries; }
  int length() const { return _length; }

 private:
  static constexpr int kInlineCount = 64;

  iovec _inline[kInlineCount];
  std::unique_ptr<iovec[]> _heap;
  iovec* _entries;
  int _length;
};

}  // namespace zarn::_zarn_file_operations_detail
