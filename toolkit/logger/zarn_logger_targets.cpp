#include <cstdio>
#include <mutex>
#include <utility>

#include "toolkit/logger/log_progress.h"
#include "toolkit/logger/zarn_logger_impl.h"

namespace bex::_zarn_logger_detail {

void _zarn_logger_impl::addTargetFactory(const zarn::zarn_string& name, target_factory factory) {
  _factories.emplace(name, factory);
}

void _zarn_logger_impl::addTarget(target_settings& settings) {
  const auto protocol = settings.find(zarn::zarn_string("Protocol"));
  if (protocol == settings.end()) return;
  const auto factory = _factories.find(protocol->second.text());
  if (factory == _factories.end()) return;
  logger_pointer target = factory->second(settings);
  if (!target->init()) {
    // Dropped, as a target that cannot write must be; but a server
    // silently logging nowhere would be worse.
    std::fprintf(stderr, "Warning: logging target with Protocol [%s] could not be initialized and is not used.\n\n",
                 protocol->second.text().c_str());
    return;
  }
  const pass_guard passes(_passLock);
  std::lock_guard guard(_targetListLock);
  _targets.push_back(target);
  _targetPointers.push_back(target.get());
  if (_targetPointers.size() == 1) {
    _firstTarget = target;
    _soleTarget.store(target.get(), std::memory_order_release);
  } else {
    _soleTarget.store(nullptr, std::memory_order_release);
  }
  _targetLevelMask |= target->levelMask();
  _publishIdentifiers(g_filterHead.includeErrors, target->includeErrors(), false);
  _publishIdentifiers(_fatalErrors, target->fatalErrors(), false);
}

void _zarn_logger_impl::setFatalErrors(const error_set& ids) {
  std::lock_guard guard(_targetListLock);
  _publishIdentifiers(_fatalErrors, ids, true);
}

void _zarn_logger_impl::_publishIdentifiers(std::atomic<const error_set*>& merged, const error_set& added,
                                            bool replace) {
  const error_set* current = merged.load(std::memory_order_relaxed);
  if (added.empty() && (!replace || current == nullptr)) return;
  error_set* next = nullptr;
  if (!added.empty()) {
    next = current != nullptr && !replace ? new error_set(*current) : new error_set;
    added.forEach([next](const error_id& id) { next->insert(id); });
  }
  merged.store(next, std::memory_order_release);
  if (current != nullptr) _retiredSets.push_back(current);
}

void _zarn_logger_impl::getLoggersInfo(worklist<file_logging_info>& files, worklist<console_logging_info>& consoles,
                                       worklist<syslog_logging_info>& syslogs) {
  std::lock_guard guard(_targetListLock);
  for (logger* target : _targetPointers) {
    file_logging_info file;
    if (target->getFileLoggerInfo(file)) files.push_back(file);
    console_logging_info console;
    if (target->getConsoleLoggerInfo(console)) consoles.push_back(console);
    syslog_logging_info syslog;
    if (target->getSyslogLoggerInfo(syslog)) syslogs.push_back(syslog);
  }
}

void _zarn_logger_impl::_releaseTargets(bool shutDownFirst) {
  if (shutDownFirst) {
    for (logger* target : _targetPointers) {
      markProgress();
      target->shutdown();
    }
  }
  std::lock_guard guard(_targetListLock);
  _soleTarget.store(nullptr, std::memory_order_release);
  _targetPointers.release();
  _targets.release();
}

void _zarn_logger_impl::_makeFallbackTarget() {
  if (_fallbackTarget.get() != nullptr) return;
  const auto factory = _factories.find(zarn::zarn_string("stderr"));
  if (factory == _factories.end()) return;
  target_settings settings;
  settings.emplace(zarn::zarn_string("Protocol"), friendly_value("stderr"));
  settings.emplace(zarn::zarn_string("Level"), friendly_value("error"));
  logger_pointer fallback = factory->second(settings);
  if (fallback->init()) _fallbackTarget = std::move(fallback);
}

}  // namespace bex::_zarn_logger_detail
