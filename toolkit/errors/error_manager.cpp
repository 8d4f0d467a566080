#include "toolkit/errors/error_manager.h"

#include <regex.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/memory/allocate.h"
#include "toolkit/util/atomic/spin_pause.h"
#include "toolkit/util/convert.h"

namespace bex {

namespace _error_manager_detail {

// The registry's one object, on a 128-byte boundary: every registered
// identifier with its texts.
struct _error_manager_impl {
    error_map entries;
};

namespace {

// The one-time holder of the registry: 0 absent, 1 being created, 2 ready,
// 3 being torn down. Constant-initialised, so the first registration may come
// from any static initialiser; its destructor tears a ready registry down at
// normal exit.
struct registry_holder {
    std::atomic<unsigned> state{0};
    std::atomic<_error_manager_impl*> object{nullptr};

    constexpr registry_holder() = default;
    ~registry_holder() { error_manager::shutdown(); }
};

constinit registry_holder holder;

constexpr unsigned absent = 0;
constexpr unsigned creating = 1;
constexpr unsigned ready = 2;
constexpr unsigned tearing_down = 3;

// The registry, created first when `create` is set; null when it does not
// exist and `create` is not set.
_error_manager_impl* registry(bool create) {
    spin_pause backoff;
    for (;;) {
        unsigned state = holder.state.load(std::memory_order_acquire);
        if (state == ready) return holder.object.load(std::memory_order_acquire);
        if (state == absent) {
            if (!create) return nullptr;
            if (holder.state.compare_exchange_strong(state, creating, std::memory_order_acq_rel)) {
                auto* object = new (memory::aligned::allocate<128>(sizeof(_error_manager_impl))) _error_manager_impl;
                holder.object.store(object, std::memory_order_release);
                holder.state.store(ready, std::memory_order_release);
                return object;
            }
            continue;
        }
        backoff.pause();
    }
}

// Reads `count` characters as strtoul does in `base`.
unsigned long readField(const char* text, std::size_t count, int base) {
    char field[5] = {};
    std::memcpy(field, text, count);
    return std::strtoul(field, nullptr, base);
}

// A compiled identifier pattern. Until the toolkit's PCRE2 expressions are
// available the registry compiles patterns as POSIX extended expressions,
// which agree with PCRE2 on the patterns that identifier lists use.
class identifier_pattern {
public:
    explicit identifier_pattern(const zarn::zarn_string& pattern)
        : _compiled(regcomp(&_expression, pattern.c_str(), REG_EXTENDED | REG_NOSUB) == 0) {}
    ~identifier_pattern() {
        if (_compiled) regfree(&_expression);
    }
    identifier_pattern(const identifier_pattern&) = delete;
    identifier_pattern& operator=(const identifier_pattern&) = delete;

    // False when the pattern did not compile: it matches nothing.
    bool compiled() const { return _compiled; }
    // True when the pattern matches anywhere in the NUL-terminated `text`.
    bool matches(const char* text) const { return regexec(&_expression, text, 0, nullptr, 0) == 0; }

private:
    regex_t _expression{};
    bool _compiled;
};

// Visits every registered identifier whose text form `pattern` matches.
template <class Visit>
bool forEachMatch(const zarn::zarn_string& pattern, Visit&& visit) {
    const identifier_pattern expression(string_utils::trim_copy(pattern));
    if (!expression.compiled()) return false;
    const _error_manager_impl* object = registry(false);
    if (object == nullptr) return false;
    bool matched = false;
    object->entries.forEach([&](const error_id& id, const error_description& description) {
        char text[error_id::max_text_length + 1];
        text[id.writeText(text)] = '\0';
        if (expression.matches(text)) {
            visit(id, description);
            matched = true;
        }
    });
    return matched;
}

}  // namespace

bool toErrorId(const zarn::zarn_string& text, error_id& out) {
    const std::size_t length = text.length();
    if (length != 6 && length != 7) return false;
    const auto module = std::uint8_t(readField(text.data(), 2, 16));
    const auto number = std::uint16_t(readField(text.data() + length - 4, 4, 10));
    out = error_id(0, module, number);
    return true;
}

}  // namespace _error_manager_detail

using _error_manager_detail::holder;
using _error_manager_detail::registry;

void error_manager::init() {
    registry(true);
}

void error_manager::shutdown() {
    using namespace _error_manager_detail;
    spin_pause backoff;
    for (;;) {
        unsigned state = holder.state.load(std::memory_order_acquire);
        if (state == absent || state == creating) return;
        if (state == ready) {
            if (!holder.state.compare_exchange_strong(state, tearing_down, std::memory_order_acq_rel)) continue;
            _error_manager_impl* object = holder.object.exchange(nullptr, std::memory_order_acq_rel);
            object->~_error_manager_impl();
            memory::aligned::deallocate(object);
            holder.state.store(absent, std::memory_order_release);
            return;
        }
        while (holder.state.load(std::memory_order_acquire) == tearing_down) backoff.pause();
        return;
    }
}

void error_manager::registerError(const error_id& id, const char* description, const char* action) {
    error_description texts{zarn::zarn_string(description), zarn::zarn_string(action)};
    registry(true)->entries.insert(id, texts);
}

error_description error_manager::errorInfo(const error_id& id) {
    const error_description* found = registry(true)->entries.find(id);
    if (found != nullptr) return *found;
    return {zarn::zarn_string("No description found."), zarn::zarn_string("No recommended action.")};
}

bool error_manager::findError(const zarn::zarn_string& text, error_id& out) {
    error_id parsed;
    if (!_error_manager_detail::toErrorId(string_utils::trim_copy(text), parsed)) return false;
    const _error_manager_detail::_error_manager_impl* object = registry(false);
    if (object == nullptr) return false;
    const error_id* registered = object->entries.findId(parsed);
    if (registered == nullptr) return false;
    out = *registered;
    return true;
}

bool error_manager::findErrors(const zarn::zarn_string& pattern, error_map& out) {
    return _error_manager_detail::forEachMatch(
        pattern, [&](const error_id& id, const error_description& description) { out.insert(id, description); });
}

bool error_manager::findErrors(const zarn::zarn_string& pattern, error_set& out) {
    return _error_manager_detail::forEachMatch(pattern,
                                               [&](const error_id& id, const error_description&) { out.insert(id); });
}

}  // namespace bex
