#pragma once

#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn {

// Creates and keeps the key generators of SOW topics whose keys a module computes.
class zarn_key_generator_manager {
 public:
  // Creates the key generator of `topic` of `messageType` from the loaded key-generator module named
  // `module` with `options`; on failure appends the reasons to `errors`, which stays empty on success.
  static void registerKeyGenerator(const zarn_string& module, const zarn_config::value_map& options,
                                   const zarn_string& messageType, const zarn_string& topic,
                                   std::vector<zarn_string>& errors);
};

}  // namespace zarn
