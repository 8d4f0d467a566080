#include "zarn/config/zarn_config_data.h"

#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/zarn_config.h"

namespace zarn {

namespace {

// The administrative element of a data object not yet filled: built from nothing without registering its
// modules, which the extraction does once when it builds the configured one.
zarn_config::tAdmin unregisteredAdmin() {
  const bool globalInit = zarn_config::g_isGlobalInit;
  zarn_config::g_isGlobalInit = false;
  zarn_config::tAdmin admin(nullptr);
  zarn_config::g_isGlobalInit = globalInit;
  return admin;
}

}  // namespace

zarn_config_data::zarn_config_data() : Admin(unregisteredAdmin()) {}

zarn_config_data::~zarn_config_data() { _zarn_config_detail::destroyConfig(impl); }

zarn_config_data& zarn_config_data::global() { return _zarn_config_detail::manager()->data; }

bool zarn_config_data::parse(const zarn_string& text) {
  _zarn_config_detail::destroyConfig(impl);
  impl = _zarn_config_detail::createConfig(this, text);
  return isValid();
}

bool zarn_config_data::isValid() const { return impl != nullptr && impl->_document != nullptr; }

void zarn_config_data::initValidMessageTypeSet() {
  for (const zarn_config::tMessageType& type : messageTypes) validMessageTypes.insert(type.Name.value);
}

zarn_string zarn_config_data::asString() const { return impl == nullptr ? zarn_string() : impl->_configText; }

}  // namespace zarn
