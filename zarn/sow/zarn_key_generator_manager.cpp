#include "zarn/sow/zarn_key_generator_manager.h"

namespace zarn {

void zarn_key_generator_manager::registerKeyGenerator(const zarn_string&, const zarn_config::value_map&,
                                                      const zarn_string&, const zarn_string&,
                                                      std::vector<zarn_string>&) {
  // STAND-IN: the SOW component creates the generator from the named module and binds it to the topic; until
  // it exists no generator is created and registering reports nothing.
}

}  // namespace zarn
