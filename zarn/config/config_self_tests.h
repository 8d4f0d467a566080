#pragma once

namespace zarn::_zarn_config_detail {

// While validation is enabled, checks that the toolkit's hybrid hash map keeps ten entries of a fresh map, then
// runs the message queue's own map check; a failure is a configuration error.
void checkHybridHashMap();

}  // namespace zarn::_zarn_config_detail
