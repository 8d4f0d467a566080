#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace zarn_config {
class tFunction;
}

// The registry of user-defined expression functions that loaded modules export.
class zarn_expression_udf_manager {
 public:
  // Binds the function's symbol in its module and records it under its name and parameter count; texts
  // describing why it could not be are appended to `reasons`.
  static void registerFunction(const zarn_config::tFunction& function, std::vector<zarn_string>& reasons);
};

}  // namespace zarn
