#pragma once

#include <cstdint>

namespace zarn::sow {

// The bytes, rounded up to whole memory pages, that the key hash map of a SOW topic sized for `keys`
// expected keys needs; it grows with `keys`.
std::uint64_t requiredHashMapMemoryByteCount(std::uint64_t keys);

}  // namespace zarn::sow
