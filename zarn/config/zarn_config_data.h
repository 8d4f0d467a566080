#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn {

namespace _zarn_config_detail {
class _zarn_config_impl;
}

// The parsed configuration: every top-level setting as a typed value and every section as an element
// object. The process's instance is filled once at start-up and then read by every component without
// locks; another instance can be filled from a replication peer's configuration text.
class zarn_config_data {
 public:
  // Every member empty; defaults come from the extraction.
  zarn_config_data() = default;
  ~zarn_config_data();
  zarn_config_data(const zarn_config_data&) = delete;
  zarn_config_data& operator=(const zarn_config_data&) = delete;

  // The process's instance; valid between zarn_config::init and zarn_config::terminate.
  static zarn_config_data& global();

  // Fills this instance from a configuration text that is not the process's own; true when the text was
  // parsed. Its errors go to the calling thread's sink.
  bool parse(const zarn_string& text);
  // True when `parse` kept a parsed document.
  bool isValid() const;
  // The text `parse` read, as printed after reading; empty without one.
  zarn_string asString() const;

  // The implementation object `parse` made; the global instance leaves it null.
  _zarn_config_detail::_zarn_config_impl* impl = nullptr;
};

}  // namespace zarn
