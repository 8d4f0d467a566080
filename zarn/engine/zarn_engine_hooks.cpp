#include "zarn/engine/zarn_engine_hooks.h"

extern "C" {
__attribute__((weak)) void zarn_shutdown_initialized_hook();
__attribute__((weak)) void zarn_pre_time_drift_check_hook();
__attribute__((weak)) void zarn_post_time_drift_check_hook();
__attribute__((weak)) void zarn_startup_complete_hook();
}

namespace zarn::engine_hooks {

namespace {

void call(void (*hook)()) {
  if (hook != nullptr) hook();
}

}  // namespace

void shutdownInitialized() { call(&zarn_shutdown_initialized_hook); }
void preTimeDriftCheck() { call(&zarn_pre_time_drift_check_hook); }
void postTimeDriftCheck() { call(&zarn_post_time_drift_check_hook); }
void startupComplete() { call(&zarn_startup_complete_hook); }

}  // namespace zarn::engine_hooks
