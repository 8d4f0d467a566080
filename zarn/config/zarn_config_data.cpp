#include "zarn/config/zarn_config_data.h"

#include "zarn/config/_zarn_config_manager.h"

namespace zarn {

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
