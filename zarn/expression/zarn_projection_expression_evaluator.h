#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/expression/zarn_ast.h"

namespace zarn {

// A compiled projection: the output columns of a projection text, each with its output path and program.
// Made and released through the expression engine (zarn_ast_engine).
class zarn_projection_expression_evaluator {
 public:
  // Always gives an evaluator; `_parsed` tells whether the text parsed whole and compiled.
  static zarn_projection_expression_evaluator* create(const zarn_string& text, unsigned long topicSeed,
                                                      unsigned long topicHash, bool caching);
  static void destroy(zarn_projection_expression_evaluator* evaluator);
  // Appends the path of every output field that a parsed projection writes, in order.
  static void name_extractor(const zarn_ast_pointer& ast, std::vector<zarn_string>& names);

  // True when one of the outputs computes an aggregate over a non-deterministic function.
  bool hasNonDeterministicAggregate() const;

  // 1 when the projection is valid.
  std::uint8_t _parsed = 0;
};

}  // namespace zarn
