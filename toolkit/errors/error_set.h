#pragma once

#include <cstddef>

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_id_key_traits.h"
#include "toolkit/util/base/hash_set.h"

namespace zarn {
class zarn_string;
}

namespace bex {

// A set of message identifiers, keyed by category and number: an identifier
// is held at most once, with the level it was first inserted with. Filled by
// bex::error_manager::findErrors and tested by the logger. Single-threaded:
// once filled it may be read by many threads as long as nobody writes.
//
// Its table of 4096 buckets is created by the first insertion, so an empty
// set costs no table.
class error_set {
 public:
  // Adds `id` unless an identifier with its category and number is present;
  // true when it was added.
  bool insert(const error_id& id) { return _ids.insert(id); }

  bool contains(const error_id& id) const { return _ids.contains(id); }
  std::size_t size() const { return _ids.size(); }
  bool empty() const { return _ids.empty(); }

  // Calls `visit(const error_id&)` for every identifier, in the set's order.
  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const error_id& id : _ids) visit(id);
  }

  // The identifiers' text forms in the set's order, separated by ","; the
  // empty text for an empty set.
  zarn::zarn_string asString() const;

 private:
  using table =
      base::hash_set<error_id, base::hash_set_constants<4096>, base::hash_set_traits<error_id, error_id_key_traits>>;

  table _ids;
};

}  // namespace bex
