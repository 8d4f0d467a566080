#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "toolkit/errors/error_id.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

// What a catalogue message means and what the operator should do about it.
// Copies share the characters of the registry's strings.
struct error_description {
    zarn::zarn_string description;
    zarn::zarn_string action;
};

// Message identifiers with their descriptions, keyed by category and number:
// an identifier is held at most once, as first inserted. Filled by
// bex::error_manager::findErrors; single-threaded like bex::error_set.
class error_map {
public:
    // Adds the entry unless its category and number are present; true when
    // it was added.
    bool insert(const error_id& id, const error_description& description) {
        return _entries.try_emplace(id.hash(), id, description).second;
    }

    // The description held for `id`'s category and number, or null.
    const error_description* find(const error_id& id) const {
        const auto found = _entries.find(id.hash());
        return found == _entries.end() ? nullptr : &found->second.second;
    }

    // The identifier as inserted (with its level) for `id`'s category and
    // number, or null.
    const error_id* findId(const error_id& id) const {
        const auto found = _entries.find(id.hash());
        return found == _entries.end() ? nullptr : &found->second.first;
    }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

    // Calls `visit(const error_id&, const error_description&)` for every
    // entry, in the map's order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (const auto& entry : _entries) visit(entry.second.first, entry.second.second);
    }

private:
    std::unordered_map<std::uint32_t, std::pair<error_id, error_description>> _entries;
};

}  // namespace bex
