#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "toolkit/util/zarn_string.h"

// Hash and equality of the keys of `mpmc_hash_map`. The bucket of a key is its hash AND the table's
// bucket mask; the hash is never stored (a resize computes it again), so how keys are spread is the
// map's own business and may change without touching anything kept.
namespace bex::lockfree {

// A fixed bijective 64-bit mixer (a multiply-xorshift finaliser): distinct keys keep distinct hashes,
// and keys that share their low bits (multiples of a power of two, crafted CRC-64 collisions) spread
// over every bucket instead of piling into one and doubling the table without bound.
constexpr std::uint64_t mixHash(std::uint64_t key) noexcept {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

// Integer keys that are identifiers or hashes of client data (topic and record hashes, connection ids):
// mixed, so that no choice of keys can concentrate them in a few buckets.
template <typename Key>
struct mpmc_hash_map_key_traits {
  static_assert(std::is_integral_v<Key> && sizeof(Key) == 8, "one 64-bit integer word, or traits of its own");

  static std::uint64_t hash(Key key) noexcept { return mixHash(static_cast<std::uint64_t>(key)); }
  static bool equal(Key a, Key b) noexcept { return a == b; }
};

// Integer keys that the server makes itself and that are spread already: the key is its own hash.
template <typename Key>
struct mpmc_hash_map_identity_key_traits {
  static_assert(std::is_integral_v<Key> && sizeof(Key) == 8, "one 64-bit integer word");

  static std::uint64_t hash(Key key) noexcept { return static_cast<std::uint64_t>(key); }
  static bool equal(Key a, Key b) noexcept { return a == b; }
};

// Object addresses: the pointer itself.
template <>
struct mpmc_hash_map_key_traits<void*> {
  static std::uint64_t hash(void* key) noexcept { return reinterpret_cast<std::uintptr_t>(key); }
  static bool equal(void* a, void* b) noexcept { return a == b; }
};

// Addresses held as integers, whose low `Shift` bits are always zero: the key rotated right by `Shift`.
template <typename Key, unsigned Shift>
struct mpmc_hash_map_key_pointer_traits {
  static_assert(std::is_integral_v<Key> && sizeof(Key) == 8 && Shift > 0 && Shift < 64, "a 64-bit address");

  static std::uint64_t hash(Key key) noexcept {
    const auto word = static_cast<std::uint64_t>(key);
    return (word >> Shift) | (word << (64 - Shift));
  }
  static bool equal(Key a, Key b) noexcept { return a == b; }
};

// Texts: the runtime library's 64-bit byte hash of the characters (the one the standard library uses for
// its own strings, seed 0xc70f6907); equal when lengths and bytes are equal.
template <>
struct mpmc_hash_map_key_traits<zarn::zarn_string> {
  static constexpr std::size_t kSeed = 0xc70f6907UL;

  static std::uint64_t hash(const zarn::zarn_string& key) noexcept {
    return std::_Hash_bytes(key.data(), key.size(), kSeed);
  }
  static bool equal(const zarn::zarn_string& a, const zarn::zarn_string& b) noexcept {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }
};

}  // namespace bex::lockfree
