#include "zarn/core/zarn_thread_monitor.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/system.h"
#include "zarn/core/zarn_init_once.h"
#include "zarn/core/zarn_thread_monitor_impl.h"

namespace zarn {

namespace {

using _zarn_thread_monitor_detail::_zarn_thread_monitor_impl;

constinit zarn_init_once<_zarn_thread_monitor_impl> g_monitor;

// The logging thread's registration, which the toolkit cannot make itself. A failure leaves the logger
// running unmonitored rather than stopping all log output.
void* registerLoggingThread(const char* name, std::uint64_t timeoutSeconds) {
  auto record = std::make_unique<zarn_thread_monitor::monitored_thread>();
  try {
    zarn_thread_monitor::registerThread(zarn_string(name), timeoutSeconds, record.get());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Error: the %s could not be registered with the thread monitor: %s\n", name, error.what());
    return nullptr;
  }
  record->idle();
  return record.release();
}

void deregisterLoggingThread(void* record) {
  const std::unique_ptr<zarn_thread_monitor::monitored_thread> owned(
      static_cast<zarn_thread_monitor::monitored_thread*>(record));
  if (owned) zarn_thread_monitor::deregisterThread(owned.get());
}

constexpr bex::_zarn_logger_detail::thread_registration_functions kLoggingThreadRegistration{&registerLoggingThread,
                                                                                             &deregisterLoggingThread};

}  // namespace

namespace _zarn_thread_monitor_detail {

_zarn_thread_monitor_impl* instance() noexcept { return g_monitor.get(); }

}  // namespace _zarn_thread_monitor_detail

void zarn_thread_monitor::init() {
  g_monitor.create();
  bex::zarn_logger::setProgressFunction(&zarn_thread_monitor::pingCurrentThread);
  bex::zarn_logger::setThreadRegistrationFunctions(&kLoggingThreadRegistration);
}

void zarn_thread_monitor::start() {
  if (auto* monitor = g_monitor.get()) {
    monitor->start();
  }
}

void zarn_thread_monitor::stop() {
  if (auto* monitor = g_monitor.get()) {
    monitor->stop();
  }
}

void zarn_thread_monitor::initiateShutdown() {
  if (auto* monitor = g_monitor.get()) {
    monitor->initiateShutdown();
  }
}

void zarn_thread_monitor::shutdown() {
  if (auto* monitor = g_monitor.get()) {
    monitor->shutdown();
  }
}

// The logger keeps calling its hooks after the monitor is gone unless they are taken back first; a logging
// thread that registered already holds its own copy of the functions.
void zarn_thread_monitor::terminate() {
  bex::zarn_logger::setProgressFunction(nullptr);
  bex::zarn_logger::setThreadRegistrationFunctions(nullptr);
  g_monitor.destroy();
}

zarn_thread_monitor::monitored_thread* zarn_thread_monitor::registerThread(const zarn_string& name,
                                                                           std::uint64_t timeout,
                                                                           monitored_thread* record) {
  if (auto* monitor = g_monitor.get()) {
    return monitor->registerThread(name, timeout, record);
  }
  return record;
}

void zarn_thread_monitor::deregisterThread(monitored_thread* record) {
  if (auto* monitor = g_monitor.get()) {
    monitor->deregisterThread(record);
    return;
  }
  // A monitor terminated meanwhile took its registry with it; the thread's current record must still go.
  record->_registered.store(false, std::memory_order_release);
  _zarn_thread_monitor_impl::unlinkCurrent(record);
}

void zarn_thread_monitor::addRegisterThreadFunction(const register_thread_function& function) {
  if (auto* monitor = g_monitor.get()) {
    monitor->addRegisterThreadFunction(function);
  }
}

void zarn_thread_monitor::setMinidumpWriteFunction(const minidump_write_function& function) {
  if (auto* monitor = g_monitor.get()) {
    monitor->setMinidumpWriteFunction(function);
  }
}

void zarn_thread_monitor::enableMinidump() {
  if (auto* monitor = g_monitor.get()) {
    monitor->enableMinidump();
  }
}

void zarn_thread_monitor::disableCustomNames() {
  if (auto* monitor = g_monitor.get()) {
    monitor->disableCustomNames();
  }
}

int zarn_thread_monitor::setCustomName(const zarn_string& name) {
  if (auto* monitor = g_monitor.get()) {
    return monitor->setCustomName(name);
  }
  return 0;
}

zarn_string zarn_thread_monitor::threadName(pid_t threadId) {
  if (auto* monitor = g_monitor.get()) {
    return monitor->threadName(threadId);
  }
  return zarn_string();
}

zarn_string zarn_thread_monitor::threadName() { return threadName(bex::system::threadId()); }

void zarn_thread_monitor::pingCurrentThread() noexcept {
  if (monitored_thread* current = g_pMonitor) {
    current->ping();
  }
}

}  // namespace zarn
