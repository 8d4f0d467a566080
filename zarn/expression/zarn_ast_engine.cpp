#include "zarn/expression/zarn_ast_engine.h"

namespace zarn {

zarn_ast_pointer zarn_ast_engine::parse_projection(const zarn_string&) {
  // STAND-IN: the expression engine parses the text with the projection grammar; until then no text
  // parses, which every caller treats as a tree without the clauses it looks for.
  return zarn_ast_pointer(new zarn_ast());
}

zarn_ast_pointer zarn_ast_engine::parse_extract_projection(const zarn_string&, std::vector<zarn_string>&) {
  // STAND-IN: the expression engine parses the projection and collects the field references it reads; until
  // then no text parses and none are listed.
  return zarn_ast_pointer(new zarn_ast());
}

zarn_projection_expression_evaluator* zarn_ast_engine::create_projection(const zarn_string& text, unsigned long a,
                                                                         unsigned long b, bool flag) {
  // STAND-IN: the expression engine hands the compile to one of its threads once it runs.
  return zarn_projection_expression_evaluator::create(text, a, b, flag);
}

void zarn_ast_engine::destroy(zarn_projection_expression_evaluator* evaluator) {
  // STAND-IN: the expression engine frees an evaluator on the engine thread that built it.
  zarn_projection_expression_evaluator::destroy(evaluator);
}

const char* zarn_ast_engine::find_projection_clause(const char*, const char*, bex::base::cstring& clause) {
  // STAND-IN: the expression engine parses the projection grammar from the start of the text on its own
  // thread and answers where the clause ends; until then no clause is found.
  clause = bex::base::cstring();
  return nullptr;
}

}  // namespace zarn
