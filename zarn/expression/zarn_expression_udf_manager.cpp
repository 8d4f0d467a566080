#include "zarn/expression/zarn_expression_udf_manager.h"

namespace zarn {

void zarn_expression_udf_manager::registerFunction(const zarn_config::tFunction&, std::vector<zarn_string>&) {
  // STAND-IN: the registry looks the function's symbol up in its module and adds it to the parser's function
  // table; until it exists no function is registered and registering reports nothing.
}

}  // namespace zarn
