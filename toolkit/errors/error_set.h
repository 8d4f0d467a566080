#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "toolkit/errors/error_id.h"

namespace zarn {
class zarn_string;
}

namespace bex {

// A set of message identifiers, keyed by category and number: an identifier
// is held at most once, with the level it was first inserted with. Filled by
// bex::error_manager::findErrors and tested by the logger. Single-threaded:
// once filled it may be read by many threads as long as nobody writes.
class error_set {
public:
    // Adds `id` unless an identifier with its category and number is present;
    // true when it was added.
    bool insert(const error_id& id) { return _ids.try_emplace(id.hash(), id).second; }

    bool contains(const error_id& id) const { return _ids.find(id.hash()) != _ids.end(); }
    std::size_t size() const { return _ids.size(); }
    bool empty() const { return _ids.empty(); }

    // Calls `visit(const error_id&)` for every identifier, in the set's order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (const auto& entry : _ids) visit(entry.second);
    }

    // The identifiers' text forms in the set's order, separated by ","; the
    // empty text for an empty set.
    zarn::zarn_string asString() const;

private:
    std::unordered_map<std::uint32_t, error_id> _ids;
};

}  // namespace bex
