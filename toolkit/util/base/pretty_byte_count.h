#pragma once

// A byte count to be written into a text stream as "<count> bytes", optionally followed by a short decimal
// form such as " (1KB)". A plain value: build it on the spot and stream it.

#include <cstdint>

namespace bex::base {

class pretty_byte_count {
 public:
  explicit pretty_byte_count(std::uint64_t byteCount) : _byteCount(byteCount) {}
  pretty_byte_count(std::uint64_t byteCount, bool isEnhanced) : _byteCount(byteCount), _isEnhanced(isEnhanced) {}

  std::uint64_t byteCount() const { return _byteCount; }
  // Whether the short form in parentheses is added.
  bool isEnhanced() const { return _isEnhanced; }

 private:
  std::uint64_t _byteCount;
  bool _isEnhanced = false;
};

}  // namespace bex::base
