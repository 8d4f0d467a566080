#pragma once

namespace zarn {

class zarn_engine_module_manager;

// Registers every module name with the entry points of its component; a component not built into this
// server yet is registered with five empty slots, so the orders still do its bookkeeping.
void registerEngineModuleTable(zarn_engine_module_manager& manager);

}  // namespace zarn
