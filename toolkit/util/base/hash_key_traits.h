#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "toolkit/util/base/integer_key_traits.h"
#include "toolkit/util/zarn_string.h"

namespace bex::base {

// Hash and equality of the keys of `hash_map` and `hash_set`: integers hash to themselves; texts are
// specialised below.
template <typename Key>
struct hash_map_key_traits : integer_key_traits<Key> {};

template <typename Key>
using hash_set_key_traits = hash_map_key_traits<Key>;

// Keys that are addresses whose PointerShift low bits are always zero.
template <typename Key, unsigned PointerShift>
struct hash_set_key_pointer_traits : address_key_traits<Key, PointerShift> {};

// Texts hash with the runtime library's 64-bit string hash over their bytes and length (the hash the
// standard library uses for its own strings, seed 0xc70f6907); two keys are equal when they have the same
// length and the same bytes. Works for any text type with data() and size().
template <typename Text>
struct hash_map_text_key_traits {
  static constexpr std::size_t kSeed = 0xc70f6907UL;

  static std::uint64_t hash(const Text& key) noexcept { return std::_Hash_bytes(key.data(), key.size(), kSeed); }
  static bool equal(const Text& a, const Text& b) noexcept {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }
};

template <>
struct hash_map_key_traits<zarn::zarn_string> : hash_map_text_key_traits<zarn::zarn_string> {};

}  // namespace bex::base
