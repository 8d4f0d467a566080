#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolkit/util/base/hash_key_traits.h"
#include "toolkit/util/base/hash_table.h"

namespace bex::base {

// The key's hash and equality (from the key traits), how keys are stored, and where tables come from.
template <typename Key, typename Value, typename KeyTraits = hash_map_key_traits<Key>,
          typename Allocator = hash_map_allocator<>>
struct hash_map_traits : hash_detail::hash_traits_base<Key, KeyTraits, Allocator> {
  using value_type = Value;
};

// The toolkit's single-threaded hash map. A table is one allocation: cache-line buckets holding up to three
// entries in place, then a pool of chain nodes in segments of ten; inserting and erasing never allocate
// except when the pool runs out and the table doubles. Keys are integers (their own hash) or texts.
//
// Values are carried by kind: integers and raw pointers bitwise; intrusive pointers and worklists are
// stolen when the table grows (no count changes) and release their reference when erased or cleared.
//
// Iteration visits buckets in index order; within a bucket the embedded entries, then the chain from the
// newest entry. Growth and copying rebuild the chains, so the order within a bucket can change. Inserting
// or erasing invalidates iterators. No locking: one thread at a time, or an owner's lock.
template <typename Key, typename Value, typename Constants = hash_map_constants<16>,
          typename Traits = hash_map_traits<Key, Value>>
class hash_map : public hash_detail::hash_table<hash_detail::map_layout<Key, Value>, Traits, Constants> {
  using base = hash_detail::hash_table<hash_detail::map_layout<Key, Value>, Traits, Constants>;
  using node_type = typename base::node_type;

 public:
  using key_type = Key;
  using value_type = Value;
  using constants_type = Constants;
  using traits_type = Traits;

  template <bool IsConst>
  class basic_iterator {
   public:
    using map_pointer = std::conditional_t<IsConst, const hash_map*, hash_map*>;
    using value_reference = std::conditional_t<IsConst, const Value&, Value&>;

    basic_iterator() noexcept = default;
    // A mutable iterator converts to a const one.
    template <bool OtherConst>
    requires(IsConst && !OtherConst) basic_iterator(const basic_iterator<OtherConst>& other)
    noexcept
        : _pHashMap(other._pHashMap),
          _bucketIndex(other._bucketIndex),
          _embedIndex(other._embedIndex),
          _pSegmentValue(other._pSegmentValue),
          _pPrevSegmentValue(other._pPrevSegmentValue) {}

    const Key& key() const noexcept {
      return _pSegmentValue != nullptr ? *_pSegmentValue->key() : *_bucket().key(_embedIndex);
    }
    value_reference value() const noexcept {
      return _pSegmentValue != nullptr ? *_pSegmentValue->value() : *_bucket().value(_embedIndex);
    }
    value_reference operator*() const noexcept { return value(); }
    auto* operator->() const noexcept { return &value(); }

    // Makes this the end iterator.
    void reset() noexcept { *this = basic_iterator(); }

    basic_iterator& operator++() noexcept {
      _pHashMap->_advanceImpl(*this);
      return *this;
    }

    friend bool operator==(const basic_iterator& a, const basic_iterator& b) noexcept {
      return a._pHashMap == b._pHashMap && a._bucketIndex == b._bucketIndex && a._embedIndex == b._embedIndex &&
             a._pSegmentValue == b._pSegmentValue;
    }

   private:
    friend class hash_map;
    friend class basic_iterator<true>;
    friend base;

    typename base::bucket_type& _bucket() const noexcept { return _pHashMap->_pTable->_pBucket[_bucketIndex]; }

    map_pointer _pHashMap = nullptr;
    std::uint64_t _bucketIndex = 0;
    unsigned _embedIndex = 0;
    node_type* _pSegmentValue = nullptr;
    node_type* _pPrevSegmentValue = nullptr;
  };

  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;

  hash_map() noexcept = default;
  // The copy has the source's bucket count; entries are copied in the source's iteration order.
  hash_map(const hash_map& other) = default;
  hash_map(hash_map&& other) noexcept = default;
  ~hash_map() = default;

  hash_map& operator=(const hash_map& other) {
    this->_assign(other);
    return *this;
  }
  hash_map& operator=(hash_map&& other) noexcept {
    this->_assign(std::move(other));
    return *this;
  }

  iterator begin() noexcept { return _begin<iterator>(this); }
  const_iterator begin() const noexcept { return _begin<const_iterator>(this); }
  iterator end() noexcept { return iterator(); }
  const_iterator end() const noexcept { return const_iterator(); }

  // The entry's position, or end() when the key is absent.
  iterator find(const Key& key) noexcept { return _iteratorAt<iterator>(this, this->_find(key)); }
  const_iterator find(const Key& key) const noexcept { return _iteratorAt<const_iterator>(this, this->_find(key)); }

  // True, with `out` assigned a copy of the stored value, when the key is present; `out` is untouched
  // otherwise.
  bool find(const Key& key, Value& out) const {
    const auto at = this->_find(key);
    if (!at) {
      return false;
    }
    out = *base::_valueAt(at);
    return true;
  }

  using base::erase;

  // Removes the entry of key, moving its value into `out` (whose previous value is released); 1, or 0
  // with `out` untouched when the key is absent.
  std::uint64_t erase(const Key& key, Value& out) {
    const auto at = this->_find(key);
    if (!at) {
      return 0;
    }
    out = std::move(*base::_valueAt(at));
    this->_eraseAt(at);
    return 1;
  }

  // Adds the entry when the key is absent (true); a present key keeps its value (false).
  bool insert(const Key& key, const Value& value) { return _insert(key, value) != end(); }

  // Stores value for key: a present key's value is replaced (false), an absent key is added (true).
  bool update(const Key& key, const Value& value) {
    const auto at = this->_find(key);
    if (!at) {
      return insert(key, value);
    }
    *base::_valueAt(at) = value;
    base::_countChange(at);
    return false;
  }

  // As insert, returning the new entry's position, or end() when the key was already present.
  iterator std_insert(const Key& key, const Value& value) { return _insert(key, value); }

 private:
  friend base;

  template <typename Iterator, typename Self>
  static Iterator _begin(Self* self) noexcept {
    Iterator it;
    it._pHashMap = self;
    self->_beginImpl(it);
    return it;
  }

  template <typename Iterator, typename Self>
  static Iterator _iteratorAt(Self* self, const typename base::location& at) noexcept {
    Iterator it;
    if (at) {
      it._pHashMap = self;
      base::_pointAt(it, at);
    }
    return it;
  }

  iterator _insert(const Key& key, const Value& value) {
    const std::uint64_t hash = base::_hashOf(key);
    if (this->_find(key, hash)) {
      return end();
    }
    const auto at = this->_insertAbsent(hash, [&key, &value](Key* keySlot, Value* valueSlot) {
      base::_constructEntry(keySlot, valueSlot, key, &value);
    });
    return _iteratorAt<iterator>(this, at);
  }
};

}  // namespace bex::base
