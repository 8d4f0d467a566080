#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/zarn_config.h"

namespace zarn::_zarn_config_detail {

void _zarn_config_impl::_extract() {
  if (zarn_config::isDumpConfigOnly()) return;
  // STAND-IN: the document extraction reads the top-level settings and sections of _document into _data in
  // its fixed order, registers what they configure and runs the cross-element checks.
}

}  // namespace zarn::_zarn_config_detail
