#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/util/base/hybrid_hash_table.h"
#include "toolkit/util/base/hybrid_hash_traits.h"

namespace bex::base {

// A hash map whose whole handle is one word, for maps kept inside records. Empty, it owns no memory; up
// to 64 entries live in one small open-addressed table that doubles when every slot is live; from the
// 65th entry (or from the first, when the initial size exceeds 64) it is a large table of cache-line
// buckets with three entries in place and chain nodes from segments in the same block, doubling when the
// pool runs out. It never moves back to a smaller form.
//
// Keys and values that hold references (strings, intrusive pointers) take one when stored and release it
// when erased or when the storage goes; rebuilding a table moves them without count changes. Insertion
// never replaces a stored value. No locking: one thread at a time.
template <typename Key, typename Value, typename Constants, typename Traits = hybrid_hash_map_traits<Key, Value>>
class hybrid_hash_map
    : public hybrid_detail::hybrid_table<Key, Value, typename Traits::key_traits, typename Traits::allocator,
                                         typename Traits::impl_traits, Constants> {
  using base = hybrid_detail::hybrid_table<Key, Value, typename Traits::key_traits, typename Traits::allocator,
                                           typename Traits::impl_traits, Constants>;

 public:
  using key_type = Key;
  using value_type = Value;
  using constants_type = Constants;
  using traits_type = Traits;
  using iterator = typename base::iterator;

  hybrid_hash_map() noexcept = default;
  hybrid_hash_map(const hybrid_hash_map& other) = default;
  hybrid_hash_map(hybrid_hash_map&& other) noexcept = default;
  hybrid_hash_map& operator=(const hybrid_hash_map& other) = default;
  hybrid_hash_map& operator=(hybrid_hash_map&& other) noexcept = default;
  ~hybrid_hash_map() = default;

  // Inserts when the key is absent (true); a present key keeps its value (false).
  bool insert(const Key& key, const Value& value) { return this->_insertImpl(key, value); }
};

}  // namespace bex::base
