#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/util/base/hybrid_hash_table.h"
#include "toolkit/util/base/hybrid_hash_traits.h"

namespace bex::base {

// A hash set whose whole handle is one word, for sets kept inside records: empty without memory, a small
// open-addressed table of up to 64 slots (erase marks slots deleted, forgotten when the table empties),
// then a large table of 64-byte buckets holding six keys in place with chain nodes from segments in the
// same block. It never moves back to a smaller form. No locking: one thread at a time.
template <typename Key, typename Constants, typename Traits = hybrid_hash_set_traits<Key>>
class hybrid_hash_set
    : public hybrid_detail::hybrid_table<Key, void, typename Traits::key_traits, typename Traits::allocator,
                                         typename Traits::impl_traits, Constants> {
  using base = hybrid_detail::hybrid_table<Key, void, typename Traits::key_traits, typename Traits::allocator,
                                           typename Traits::impl_traits, Constants>;

 public:
  using key_type = Key;
  using constants_type = Constants;
  using traits_type = Traits;
  using iterator = typename base::iterator;

  hybrid_hash_set() noexcept = default;
  hybrid_hash_set(const hybrid_hash_set& other) = default;
  hybrid_hash_set(hybrid_hash_set&& other) noexcept = default;
  hybrid_hash_set& operator=(const hybrid_hash_set& other) = default;
  hybrid_hash_set& operator=(hybrid_hash_set&& other) noexcept = default;
  ~hybrid_hash_set() = default;

  // Inserts when the key is absent (true); false when present. A full small table grows first.
  bool insert(const Key& key) { return _insertSmall(key); }

  // The insertion of a container without a table or with a small one; the large form is handed on to
  // `_insert`.
  bool _insertSmall(const Key& key) { return this->_insertImpl(key, '\0'); }
};

}  // namespace bex::base
