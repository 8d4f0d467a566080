#pragma once

#include <cstdint>

#include "toolkit/errors/error_id.h"

namespace bex {

// How bex::error_set, bex::error_map and the registry key an identifier in the toolkit's hash tables: by
// its hash (category × 65536 + number), whose low bits pick the bucket, and by category and number only,
// so the level an identifier carries never splits one message into two entries.
struct error_id_key_traits {
  static std::uint64_t hash(const error_id& id) noexcept { return id.hash(); }
  static bool equal(const error_id& a, const error_id& b) noexcept { return a == b; }
};

}  // namespace bex
