#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/expression/zarn_expression_parser.h"

namespace zarn::zarn_config {

namespace {

constexpr int kNonDeterministicFilter = -51;

bool hasClause(const zarn_config_string& value, unsigned long kind) {
  return isValidationEnabled() && value.set && services().projectionHasNode(value.value, kind);
}

}  // namespace

void zarn_config_node::checkNoOfPrevious(const zarn_string& key, const zarn_config_string& value) const {
  if (!hasClause(value, zarn_expression_parser::kOfPreviousClause)) return;
  error(_messagePrefix(key, value.line) + " may not include an OF PREVIOUS clause. '" + value.value + "'");
}

void zarn_config_node::checkNoHint(const zarn_string& key, const zarn_config_string& value) const {
  if (!hasClause(value, zarn_expression_parser::kHintClause)) return;
  error(_messagePrefix(key, value.line) + " may not include a HINT clause. '" + value.value + "'");
}

void zarn_config_node::checkExpression(const zarn_string& kind, const zarn_config_string& value) const {
  if (!isValidationEnabled() || !value.set || services().projectionCompiles(value.value)) return;
  error(_messagePrefix(value.name, value.line) + " has an invalid " + kind + " expression. '" + value.value + "'");
}

void zarn_config_node::checkFilter(const zarn_config_string& value) const {
  if (!value.set) return;
  const int result =
      services().validateFilterDeterministic(value.value.data(), static_cast<unsigned int>(value.value.size()));
  if (result == 0) return;
  error(_messagePrefix(value.name, value.line) +
        (result == kNonDeterministicFilter ? " is a non-deterministic filter." : " is not a valid filter."));
}

}  // namespace zarn::zarn_config
