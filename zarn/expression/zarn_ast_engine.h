#pragma once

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
  // Compiles a projection; the caller releases the result with destroy.
  static zarn_projection_expression_evaluator* create_projection(const zarn_string& text, unsigned long a,
                                                                 unsigned long b, bool flag);
  static void destroy(zarn_projection_expression_evaluator* evaluator);
};

}  // namespace zarn
