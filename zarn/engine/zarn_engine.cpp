#include "zarn/engine/zarn_engine.h"

#include "zarn/core/zarn_init_once.h"
#include "zarn/engine/zarn_engine_module_table.h"

namespace zarn {

namespace {

constinit zarn_init_once<zarn_engine_module_manager> g_manager;

const zarn_engine_settings g_noSettings;
const zarn_string g_noPath;
const zarn_datetime g_noTimestamp{0};

const zarn_engine_settings& settings() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager != nullptr ? manager->settings() : g_noSettings;
}

}  // namespace

void zarn_engine::init(const zarn_string& configPath) {
  if (g_manager.get() != nullptr) return;
  zarn_engine_module_manager& manager =
      g_manager.create(std::make_unique<zarn_engine_environment>(), &registerEngineModuleTable);
  manager.config(configPath);
  manager.init();
}

void zarn_engine::start() {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->start();
}

void zarn_engine::shutdown() {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->shutdown();
}

void zarn_engine::shutdownAndExit(int code) {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->shutdown_and_exit(code);
  zarn_engine_environment().exitProcess(code);
}

void zarn_engine::wait() {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->wait();
  zarn_engine_environment().parkForever();
}

void zarn_engine::shutdownPing() {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->shutdownPing();
}

void zarn_engine::shutdownIdle() {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->shutdownIdle();
}

void zarn_engine::fatalError(const zarn_string& text) {
  if (zarn_engine_module_manager* manager = g_manager.get()) return manager->fatalError(text);
  zarn_engine_environment().exitProcess(1);
}

void zarn_engine::fatalAbort(const zarn_string& text) {
  if (zarn_engine_module_manager* manager = g_manager.get()) return manager->fatalAbort(text);
  zarn_engine_environment().exitProcess(1);
}

void zarn_engine::fatalExit() {
  if (zarn_engine_module_manager* manager = g_manager.get()) return manager->fatalExit();
  zarn_engine_environment().exitProcess(1);
}

void zarn_engine::asyncFatalShutdown() {
  if (zarn_engine_module_manager* manager = g_manager.get()) return manager->asyncFatalShutdown();
  zarn_engine_environment().exitProcess(1);
}

void zarn_engine::unhealthyStateFatalShutdown(const zarn_string& text, std::uint64_t seconds) {
  if (zarn_engine_module_manager* manager = g_manager.get()) manager->unhealthyStateFatalShutdown(text, seconds);
}

bool zarn_engine::isRunning() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager != nullptr && manager->isRunning();
}

bool zarn_engine::isStopped() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager == nullptr || manager->isStopped();
}

bool zarn_engine::isInitComplete() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager != nullptr && manager->isInitComplete();
}

const zarn_string& zarn_engine::serverName() { return settings().serverName; }
const zarn_string& zarn_engine::groupName() { return settings().groupName; }
const zarn_string& zarn_engine::environment() { return settings().environment; }
const zarn_string& zarn_engine::description() { return settings().description; }
const zarn_string& zarn_engine::config() { return settings().config; }
const zarn_string& zarn_engine::trimmedConfig() { return settings().trimmedConfig; }

const zarn_string& zarn_engine::configPath() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager != nullptr ? manager->configPath() : g_noPath;
}

const zarn_datetime& zarn_engine::startTimestamp() {
  zarn_engine_module_manager* manager = g_manager.get();
  return manager != nullptr ? manager->startTimestamp() : g_noTimestamp;
}

}  // namespace zarn
