#pragma once

#include <vector>

#include "sdk/include/module/zarn_module.h"
#include "toolkit/util/shared_pointer.h"
#include "toolkit/util/zarn_string.h"
#include "zarn/config/value_map.h"

namespace zarn {

// One loaded plug-in module: its name, its library and whether it may be used.
struct zarn_module {
  zarn_module_init_function init = nullptr;
  zarn_module_terminate_function terminate = nullptr;
  zarn_string name;
  zarn_string path;
  void* handle = nullptr;
  // The library is open and both entry points are bound; a kind binder clears it when the module lacks an
  // entry point of its kind.
  bool ready = false;
};

using zarn_module_pointer = bex::shared_pointer<zarn_module>;

// The registry of plug-in modules under process-unique names.
class zarn_module_manager {
 public:
  // Opens the library at `path`, binds and calls its module entry points with `options` and keeps the
  // module under `name`; false, with the reasons appended to `errors`, when it could not.
  static bool registerModule(const zarn_string& name, const zarn_string& path, const zarn_config::value_map& options,
                             std::vector<zarn_string>& errors);
  // The same with the given entry points instead of the library's own: a plain library loaded under a
  // module name.
  static bool registerModule(const zarn_string& name, const zarn_string& path, zarn_module_init_function init,
                             zarn_module_terminate_function terminate, const zarn_config::value_map& options,
                             std::vector<zarn_string>& errors);
  // The module registered under `name`; for an unknown name an empty module that is not ready.
  static zarn_module_pointer get(const zarn_string& name);
};

// Module entry points that do nothing and succeed, for libraries loaded only as a module.
extern "C" int zarn_empty_module_init(zarn_module_options options, zarn_module_logger logger,
                                      zarn_module_allocator allocator);
extern "C" int zarn_empty_module_terminate(void);

}  // namespace zarn
