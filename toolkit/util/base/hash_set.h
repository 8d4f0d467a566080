#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/util/base/hash_key_traits.h"
#include "toolkit/util/base/hash_table.h"

namespace bex::base {

// The key's hash and equality (from the key traits), how keys are stored, and where tables come from.
template <typename Key, typename KeyTraits = hash_set_key_traits<Key>, typename Allocator = hash_set_allocator<>>
struct hash_set_traits : hash_detail::hash_traits_base<Key, KeyTraits, Allocator> {};

// The single-threaded hash set: the table of `hash_map` (the same growth and iteration order) holding keys
// beside hash places. Eight-byte keys take three entries a bucket and ten nodes a segment, as the map's
// one-word entries do; four-byte keys take four and seven (see `bucket_constants`).
template <typename Key, typename Constants = hash_set_constants<16>, typename Traits = hash_set_traits<Key>>
class hash_set : public hash_detail::hash_table<hash_detail::set_layout<Key, Constants>, Traits, Constants> {
  using base = hash_detail::hash_table<hash_detail::set_layout<Key, Constants>, Traits, Constants>;
  using node_type = typename base::node_type;

 public:
  using key_type = Key;
  using constants_type = Constants;
  using traits_type = Traits;
  using bucket_constants = typename hash_detail::set_layout<Key, Constants>::bucket_constants;

  class iterator {
   public:
    iterator() noexcept = default;

    const Key& operator*() const noexcept { return key(); }
    const Key& key() const noexcept {
      return _pSegmentValue != nullptr ? *_pSegmentValue->key()
                                       : *_pHashSet->_pTable->_pBucket[_bucketIndex].key(_embedIndex);
    }

    iterator& operator++() noexcept {
      _pHashSet->_advanceImpl(*this);
      return *this;
    }

    // Makes this the end iterator.
    void reset() noexcept { *this = iterator(); }

    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a._pHashSet == b._pHashSet && a._bucketIndex == b._bucketIndex && a._embedIndex == b._embedIndex &&
             a._pSegmentValue == b._pSegmentValue;
    }

   private:
    friend class hash_set;
    friend base;

    const hash_set* _pHashSet = nullptr;
    std::uint64_t _bucketIndex = 0;
    unsigned _embedIndex = 0;
    node_type* _pSegmentValue = nullptr;
    node_type* _pPrevSegmentValue = nullptr;
  };

  using const_iterator = iterator;

  hash_set() noexcept = default;
  hash_set(const hash_set& other) = default;
  hash_set(hash_set&& other) noexcept = default;
  ~hash_set() = default;

  hash_set& operator=(const hash_set& other) {
    this->_assign(other);
    return *this;
  }
  hash_set& operator=(hash_set&& other) noexcept {
    this->_assign(std::move(other));
    return *this;
  }

  iterator begin() const noexcept {
    iterator it;
    it._pHashSet = this;
    this->_beginImpl(it);
    return it;
  }
  iterator end() const noexcept { return iterator(); }

  iterator find(const Key& key) const noexcept { return _iteratorAt(this->_find(key)); }

  using base::erase;

  // Removes key, handing the stored key to `stored`; 1, or 0 with `stored` untouched when absent.
  std::uint64_t erase(const Key& key, Key& stored) {
    const auto at = this->_find(key);
    if (!at) {
      return 0;
    }
    Traits::copy_key(stored, *at.key());
    this->_eraseAt(at);
    return 1;
  }

  // Adds the key when absent (true); false when present.
  bool insert(const Key& key) { return _insert(key) != end(); }

  // As insert, returning the new key's position, or end() when it was already present.
  iterator std_insert(const Key& key) { return _insert(key); }

 private:
  friend base;

  iterator _iteratorAt(const typename base::location& at) const noexcept {
    iterator it;
    if (at) {
      it._pHashSet = this;
      base::_pointAt(it, at);
    }
    return it;
  }

  iterator _insert(const Key& key) {
    const std::uint64_t hash = base::_hashOf(key);
    if (this->_find(key, hash)) {
      return end();
    }
    const auto at = this->_insertAbsent(hash, [&key](Key* keySlot, void*) { Traits::construct_key(keySlot, key); });
    return _iteratorAt(at);
  }
};

}  // namespace bex::base
