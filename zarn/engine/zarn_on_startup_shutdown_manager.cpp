#include "zarn/engine/zarn_on_startup_shutdown_manager.h"

#include <cstddef>
#include <vector>

#include "sdk/include/module/zarn_module.h"
#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "zarn/engine/zarn_engine.h"

namespace zarn {

namespace zarn_on_startup_shutdown_manager_detail {

template <typename Function>
struct entry {
  Function function;
  void* userData;
};

std::vector<entry<zarn_startup_callback>> _startupCbList;
std::vector<entry<zarn_shutdown_callback>> _shutdownCbList;
std::vector<entry<zarn_minidump_callback>> _minidumpCbList;

}  // namespace zarn_on_startup_shutdown_manager_detail

namespace detail = zarn_on_startup_shutdown_manager_detail;

void zarn_on_startup_shutdown_manager::addStartupFunction(zarn_startup_callback function, void* userData) {
  detail::_startupCbList.push_back({function, userData});
}

void zarn_on_startup_shutdown_manager::addShutdownFunction(zarn_shutdown_callback function, void* userData) {
  detail::_shutdownCbList.push_back({function, userData});
}

void zarn_on_startup_shutdown_manager::addMinidumpFunction(zarn_minidump_callback function, void* userData) {
  detail::_minidumpCbList.push_back({function, userData});
}

void zarn_on_startup_shutdown_manager::start() {
  // By index: a function may add further entries, which then run in this pass too.
  for (std::size_t i = 0; i < detail::_startupCbList.size(); ++i) {
    const auto [function, userData] = detail::_startupCbList[i];
    if (function(userData) == ZARN_SUCCESS) continue;
    bex::zarn_logger::log(bex::errors::E000045());
    zarn_engine::fatalExit();
  }
  detail::_startupCbList.clear();
}

void zarn_on_startup_shutdown_manager::stop() {
  for (std::size_t i = 0; i < detail::_shutdownCbList.size(); ++i) {
    const auto [function, userData] = detail::_shutdownCbList[i];
    function(userData);
  }
  detail::_shutdownCbList.clear();
}

void zarn_on_startup_shutdown_manager::minidump(const char* path) {
  for (const auto& [function, userData] : detail::_minidumpCbList) function(userData, path);
}

}  // namespace zarn
