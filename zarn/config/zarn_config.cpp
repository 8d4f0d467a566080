#include "zarn/config/zarn_config.h"

#include <libxml/parser.h>

#include "zarn/config/_zarn_config_manager.h"
#include "zarn/core/zarn_init_once.h"

namespace zarn {

namespace _zarn_config_detail {

namespace {

constinit zarn_init_once<_zarn_config_manager_impl> g_manager;
bool g_dumpConfigOnly = false;

}  // namespace

_zarn_config_manager_impl::_zarn_config_manager_impl() {
  impl = new _zarn_config_impl(&data, text_origin::own_configuration);
}

_zarn_config_manager_impl::~_zarn_config_manager_impl() { destroyConfig(impl); }

_zarn_config_manager_impl* manager() { return g_manager.get(); }

_zarn_config_impl* globalImpl() {
  _zarn_config_manager_impl* record = g_manager.get();
  return record == nullptr ? nullptr : record->impl;
}

}  // namespace _zarn_config_detail

namespace zarn_config {

bool g_isGlobalInit = false;
thread_local config_error_sink* g_threadLocalErrorSink = nullptr;

namespace {

_zarn_config_detail::_zarn_config_impl& global() { return *_zarn_config_detail::globalImpl(); }

}  // namespace

void init() { _zarn_config_detail::g_manager.create(); }

void start(const zarn_string& path, bool validate) { global().initGlobal(path, validate); }

void terminate() {
  _zarn_config_detail::g_manager.destroy();
  xmlCleanupParser();
}

bool isValid() { return _zarn_config_detail::g_manager.get() != nullptr; }

std::uint64_t errorCount() { return global()._errorCount; }
std::uint64_t warningCount() { return global()._warningCount; }
bool errorsAreFatal() { return global()._errorsAreFatal; }

bool isValidationEnabled() {
  if (_zarn_config_detail::g_validationDisabled) return false;
  const _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  return config == nullptr || config->_validationEnabled;
}

void disableValidation() { _zarn_config_detail::g_validationDisabled = true; }
void enableDumpConfig() { _zarn_config_detail::g_dumpConfigOnly = true; }
bool isDumpConfigOnly() { return _zarn_config_detail::g_dumpConfigOnly; }

zarn_string filePath() { return global()._filePath; }
zarn_string asString() { return global()._configText; }
zarn_string asTrimmedString() { return global()._trimmedText; }
zarn_string asProprietaryString() { return global()._proprietaryText; }

bool getConfigValue(const zarn_string& path, zarn_string& out) { return global().getConfigValue(path, out); }
zarn_string getConfigLocation(std::uint64_t line) {
  // Elements built without a manager (a tool reading a text of its own) still get the plain form.
  const _zarn_config_detail::_zarn_config_impl* config = _zarn_config_detail::globalImpl();
  if (config != nullptr) return config->getConfigLocation(line);
  return _zarn_config_detail::plainLocation(line);
}

}  // namespace zarn_config

}  // namespace zarn
