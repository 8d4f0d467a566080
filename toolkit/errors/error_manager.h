#pragma once

#include "toolkit/errors/error_id.h"
#include "toolkit/errors/error_map.h"
#include "toolkit/errors/error_set.h"
#include "toolkit/util/zarn_string.h"

namespace bex {

namespace _error_manager_detail {

// Parses the text form of an identifier without consulting the registry: the
// text must be 6 or 7 characters long; the first two are read as strtoul
// reads base 16, the last four as it reads base 10; the level is 0. So
// 01-0001, 010001 and 01x0001 all give category 1, number 1. False, with
// `out` untouched, for any other length.
bool toErrorId(const zarn::zarn_string& text, error_id& out);

}  // namespace _error_manager_detail

// The registry of catalogue messages: each identifier with its description
// and recommended action. Every catalogue entry registers itself during
// static initialisation, from one thread and before any lookup; afterwards
// the registry is only read, by any number of threads. The registry creates
// itself on first use and is torn down at normal process exit.
class error_manager {
 public:
  // Creates the empty registry unless it exists.
  static void init();

  // Releases every entry and the registry; a later registration starts an
  // empty one.
  static void shutdown();

  // Adds the entry unless its category and number are registered already
  // (the first registration stays). Both texts must be valid C strings.
  static void registerError(const error_id& id, const char* description, const char* action);

  // The registered description and action of `id`, or "No description
  // found." and "No recommended action." when it is not registered.
  static error_description errorInfo(const error_id& id);

  // The registered identifier (with its level) that `text` names, blanks
  // around it ignored. False, `out` untouched, for a text that is not an
  // identifier or names none registered.
  static bool findError(const zarn::zarn_string& text, error_id& out);

  // Adds to `out` every registered identifier whose text form the regular
  // expression `pattern` (blanks around it ignored) matches anywhere. True
  // when at least one matched; false for no match or an invalid pattern.
  // `out` is never cleared.
  static bool findErrors(const zarn::zarn_string& pattern, error_map& out);
  static bool findErrors(const zarn::zarn_string& pattern, error_set& out);
};

}  // namespace bex
