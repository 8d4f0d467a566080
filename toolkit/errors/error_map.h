#pragma once

#include <cstddef>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_id_key_traits.h"
#include "toolkit/util/base/hash_map.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

// What a catalogue message means and what the operator should do about it.
// Copies share the characters of the registry's strings.
struct error_description {
  zarn::zarn_string description;
  zarn::zarn_string action;
};

// Message identifiers with their descriptions, keyed by category and number:
// an identifier is held at most once, as first inserted (level included).
// Filled by bex::error_manager::findErrors; single-threaded like
// bex::error_set. Its table of 4096 buckets is created by the first
// insertion; destruction releases the stored strings.
class error_map {
 public:
  // Adds the entry unless its category and number are present; true when
  // it was added.
  bool insert(const error_id& id, const error_description& description) { return _entries.insert(id, description); }

  // The description held for `id`'s category and number, or null. Valid
  // until the next insertion.
  const error_description* find(const error_id& id) const {
    const auto found = _entries.find(id);
    return found == _entries.end() ? nullptr : &found.value();
  }

  // The identifier as inserted (with its level) for `id`'s category and
  // number, or null. Valid until the next insertion.
  const error_id* findId(const error_id& id) const {
    const auto found = _entries.find(id);
    return found == _entries.end() ? nullptr : &found.key();
  }

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }

  // Calls `visit(const error_id&, const error_description&)` for every
  // entry, in the map's order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (auto entry = _entries.begin(); entry != _entries.end(); ++entry) visit(entry.key(), entry.value());
  }

 private:
  using table = base::hash_map<error_id, error_description, base::hash_map_constants<4096>,
                               base::hash_map_traits<error_id, error_description, error_id_key_traits>>;

  table _entries;
};

}  // namespace bex
