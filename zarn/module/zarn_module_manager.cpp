#include "zarn/module/zarn_module_manager.h"

namespace zarn {

bool zarn_module_manager::registerModule(const zarn_string&, const zarn_string&, const zarn_config::value_map&,
                                         std::vector<zarn_string>&) {
  // STAND-IN: the module manager opens the library, binds and calls zarn_module_init and keeps the module;
  // until it exists nothing is loaded and registering succeeds so that start-up goes on.
  return true;
}

bool zarn_module_manager::registerModule(const zarn_string&, const zarn_string&, zarn_module_init_function,
                                         zarn_module_terminate_function, const zarn_config::value_map&,
                                         std::vector<zarn_string>&) {
  // STAND-IN: the module manager opens the library and keeps it under the name with the given entry points.
  return true;
}

zarn_module_pointer zarn_module_manager::get(const zarn_string& name) {
  // STAND-IN: the module manager answers the registered module; nothing is registered yet.
  auto* module = new zarn_module();
  module->name = name;
  return zarn_module_pointer(module);
}

extern "C" int zarn_empty_module_init(zarn_module_options, zarn_module_logger, zarn_module_allocator) {
  return ZARN_SUCCESS;
}

extern "C" int zarn_empty_module_terminate(void) { return ZARN_SUCCESS; }

}  // namespace zarn
