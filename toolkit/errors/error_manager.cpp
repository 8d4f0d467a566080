#include "toolkit/errors/error_manager.h"

#include <cstdlib>
#include <cstring>

#include "toolkit/util/convert.h"
#include "toolkit/util/regex.h"
#include "toolkit/util/system/init_once.h"

namespace bex {

namespace _error_manager_detail {

// The registry's one object: every registered identifier with its texts.
struct _error_manager_impl {
  error_map entries;
};

namespace {

// Constant-initialised, so the first registration may come from any static
// initialiser; its destructor tears the registry down at normal exit.
constinit system::init_once<_error_manager_impl> holder;

// The registry, created first when `create` is set; null when it does not
// exist and `create` is not set.
_error_manager_impl* registry(bool create) { return create ? &holder.create() : holder.get(); }

// Reads `count` characters as strtoul does in `base`.
unsigned long readField(const char* text, std::size_t count, int base) {
  char field[5] = {};
  std::memcpy(field, text, count);
  return std::strtoul(field, nullptr, base);
}

// Visits every registered identifier whose text form `pattern` matches
// anywhere. A pattern that does not compile matches nothing.
template <class Visit>
bool forEachMatch(const zarn::zarn_string& pattern, Visit&& visit) {
  const zarn::zarn_string trimmed = string_utils::trim_copy(pattern);
  regex expression;
  if (!expression._init(trimmed.data(), trimmed.length())) return false;
  const _error_manager_impl* object = registry(false);
  if (object == nullptr) return false;
  bool matched = false;
  object->entries.forEach([&](const error_id& id, const error_description& description) {
    char text[error_id::max_text_length];
    if (expression.match(text, id.writeText(text))) {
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

void error_manager::init() { holder.create(); }

void error_manager::shutdown() { holder.destroy(); }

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
