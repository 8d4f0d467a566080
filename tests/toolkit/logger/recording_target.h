#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/errors/error_id.h"
#include "toolkit/logger/targets/log_target.h"
#include "toolkit/logger/targets/target_settings.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/zarn_string.h"

namespace bex::test {

// A log target that keeps in memory what the logger asks of it, registered
// under the Protocol "memory". Each one built is kept alive and listed in
// `all()` until `forget()`, so tests can look at it after the logger let it
// go. Tests may make `log` throw or block.
class recording_target final : public _zarn_logger_detail::logger {
 public:
  struct line {
    error_id id;
    std::string text;
  };

  // "FailInit" set to "true" makes `init` fail.
  explicit recording_target(const target_settings& settings) : _failInit(settingText(settings, "FailInit") == "true") {
    _commonInit(settings);
  }

  static _zarn_logger_detail::logger_pointer factory(target_settings& settings) {
    _zarn_logger_detail::logger_pointer target(new recording_target(settings));
    std::lock_guard guard(registryLock());
    registry().push_back(target);
    return target;
  }

  // Registers the factory with the current logger.
  static void registerFactory() { zarn_logger::addTargetFactory(zarn::zarn_string("memory"), &factory); }

  // The targets built so far, in order.
  static std::vector<recording_target*> all() {
    std::lock_guard guard(registryLock());
    std::vector<recording_target*> targets;
    for (const auto& target : registry()) targets.push_back(static_cast<recording_target*>(target.get()));
    return targets;
  }
  static void forget() {
    std::lock_guard guard(registryLock());
    registry().clear();
  }

  bool init() override { return !_failInit; }
  void shutdown() override { shutdowns.fetch_add(1); }
  void log(const error_id& id, const char* text, std::size_t length) override {
    callers.note();
    while (blocked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (throwOnLog) throw std::runtime_error("target failure");
    if (!passesFilter(id)) return;
    std::lock_guard guard(_lock);
    _lines.push_back({id, std::string(text, length)});
  }
  void rotate() override {
    callers.note();
    rotations.fetch_add(1);
  }
  void flush() override { flushes.fetch_add(1); }
  bool getConsoleLoggerInfo(console_logging_info& info) override {
    _fillLoggingInfo(info, 0);
    return true;
  }

  std::vector<line> lines() const {
    std::lock_guard guard(_lock);
    return _lines;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> found;
    for (const line& entry : lines()) found.push_back(entry.text);
    return found;
  }
  // Lines that end with `suffix`.
  std::size_t count(const std::string& suffix) const {
    std::size_t found = 0;
    for (const line& entry : lines()) {
      const std::string& text = entry.text;
      found += text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return found;
  }

  // The threads that called `log` or `rotate`.
  struct caller_set {
    void note() {
      std::lock_guard guard(lock);
      const pthread_t self = ::pthread_self();
      for (pthread_t seen : threads) {
        if (::pthread_equal(seen, self)) return;
      }
      threads.push_back(self);
    }
    std::vector<pthread_t> seen() {
      std::lock_guard guard(lock);
      return threads;
    }
    std::mutex lock;
    std::vector<pthread_t> threads;
  } callers;

  std::atomic<bool> throwOnLog{false};
  std::atomic<bool> blocked{false};
  std::atomic<int> shutdowns{0};
  std::atomic<int> rotations{0};
  std::atomic<int> flushes{0};

 private:
  static std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<_zarn_logger_detail::logger_pointer>& registry() {
    static std::vector<_zarn_logger_detail::logger_pointer> targets;
    return targets;
  }

  const bool _failInit;
  mutable std::mutex _lock;
  std::vector<line> _lines;
};

}  // namespace bex::test
