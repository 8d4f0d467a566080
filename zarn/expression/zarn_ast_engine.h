#pragma once

#include <vector>

#include "toolkit/util/base/cstring.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/expression/zarn_ast.h"
#include "zarn/expression/zarn_projection_expression_evaluator.h"

namespace zarn {

// The expression engine: parses and compiles expressions, on its own threads once it runs and on the
// calling thread before that.
class zarn_ast_engine {
 public:
  // The syntax tree of a projection clause; a text that does not parse gives a tree that is not full.
  static zarn_ast_pointer parse_projection(const zarn_string& text);
  // The same, also listing the field references (paths, possibly topic-qualified) the projection reads.
  static zarn_ast_pointer parse_extract_projection(const zarn_string& text, std::vector<zarn_string>& references);
  // Compiles a projection; the caller releases the result with destroy.
  static zarn_projection_expression_evaluator* create_projection(const zarn_string& text, unsigned long a,
                                                                 unsigned long b, bool flag);
  static void destroy(zarn_projection_expression_evaluator* evaluator);
  // The projection clause that starts at `begin` (the text runs to `end`): the position just after it, with
  // `clause` set to its text, or null when no valid clause starts there.
  static const char* find_projection_clause(const char* begin, const char* end, bex::base::cstring& clause);
};

}  // namespace zarn
