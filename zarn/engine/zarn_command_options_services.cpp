#include "zarn/engine/zarn_command_options_services.h"

#include "zarn/expression/zarn_ast_engine.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn {

namespace {

const zarn_command_options_services g_componentServices;
const zarn_command_options_services* g_services = &g_componentServices;

}  // namespace

const char* zarn_command_options_services::findProjectionClause(const char* begin, const char* end,
                                                                bex::base::cstring& clause) const {
  return zarn_ast_engine::find_projection_clause(begin, end, clause);
}

bool zarn_command_options_services::parseXpathList(const zarn_string& text, zarn_xpath_list& list) const {
  return zarn_expression_parser::parse_xpath_list(text, list);
}

bool zarn_command_options_services::parseSelectList(zarn_select_list& list, const zarn_string& text) const {
  return list.parse(text);
}

const zarn_command_options_services& commandOptionsServices() { return *g_services; }

scoped_command_options_services::scoped_command_options_services(const zarn_command_options_services& replacement)
    : _previous(g_services) {
  g_services = &replacement;
}

scoped_command_options_services::~scoped_command_options_services() { g_services = _previous; }

}  // namespace zarn
