#pragma once

#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/zarn_config_data.h"

namespace zarn::_zarn_config_detail {

// The manager record: the process's implementation object and its configuration data, created by
// zarn_config::init in one 128-byte aligned block.
struct _zarn_config_manager_impl {
  _zarn_config_manager_impl();
  ~_zarn_config_manager_impl();
  _zarn_config_manager_impl(const _zarn_config_manager_impl&) = delete;
  _zarn_config_manager_impl& operator=(const _zarn_config_manager_impl&) = delete;

  _zarn_config_impl* impl = nullptr;
  zarn_config_data data;
};

// The record while the manager is ready; null before init and after terminate.
_zarn_config_manager_impl* manager();
// The process's implementation object; null when the manager is not ready.
_zarn_config_impl* globalImpl();

}  // namespace zarn::_zarn_config_detail
