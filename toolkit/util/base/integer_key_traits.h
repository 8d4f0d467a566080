#pragma once

#include <cstdint>
#include <type_traits>

namespace bex::base {

// Hash and equality of integer keys, shared by the plain and the hybrid hash containers. Integer keys are
// already identifiers or hashes, so they hash to themselves.
template <typename Key>
struct integer_key_traits {
  static_assert(std::is_integral_v<Key>, "integer keys, or a key type with traits of its own");

  static std::uint64_t hash(Key key) noexcept { return static_cast<std::uint64_t>(key); }
  static bool equal(Key a, Key b) noexcept { return a == b; }
};

// Keys that are addresses held as integers, whose ZeroBits low bits are always zero (their alignment):
// those bits are dropped from the hash so that neighbouring objects fall into neighbouring buckets.
template <typename Key, unsigned ZeroBits>
struct address_key_traits {
  static_assert(std::is_integral_v<Key>, "addresses held as integers");

  static std::uint64_t hash(Key key) noexcept { return static_cast<std::uint64_t>(key) >> ZeroBits; }
  static bool equal(Key a, Key b) noexcept { return a == b; }
};

}  // namespace bex::base
