#include "zarn/expression/zarn_projection_expression_evaluator.h"

namespace zarn {

zarn_projection_expression_evaluator* zarn_projection_expression_evaluator::create(const zarn_string&, unsigned long,
                                                                                   unsigned long, bool) {
  // STAND-IN: the expression evaluator parses the text with the projection grammar and compiles each
  // column; until then every projection counts as valid.
  auto* evaluator = new zarn_projection_expression_evaluator();
  evaluator->_parsed = 1;
  return evaluator;
}

void zarn_projection_expression_evaluator::destroy(zarn_projection_expression_evaluator* evaluator) {
  delete evaluator;
}

bool zarn_projection_expression_evaluator::hasNonDeterministicAggregate() const {
  // STAND-IN: the expression evaluator flags each compiled output; until it compiles no output is flagged.
  return false;
}

void zarn_projection_expression_evaluator::name_extractor(const zarn_ast_pointer&, std::vector<zarn_string>&) {
  // STAND-IN: the expression evaluator walks the projection's output columns and names each written path;
  // until then a projection names none.
}

}  // namespace zarn
