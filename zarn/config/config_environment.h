#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/config_line_locations.h"

namespace zarn::_zarn_config_detail {

// Sets ZARN_CONFIG_PATH, ZARN_CONFIG_DIRECTORY and ZARN_VERSION for the configuration at `path`, warning
// first for each that was already set, and logs LD_LIBRARY_PATH and LD_PRELOAD when they are set.
void setReservedVariables(const zarn_string& path);

// The location text of a line of the text being read.
using line_location = std::function<zarn_string(std::uint64_t line)>;

// Replaces the "${NAME}" references of a configuration text by the values of the environment variables,
// over the passes of one read. Each name is logged the first time it is met; empty or unset ones are
// collected into one report. A variable whose value refers back to itself, directly or through others, is
// reported and replaced by nothing, so expansion always ends.
class environment_expansion {
 public:
  // Expansion stops, leaving the rest for the size check of the reading pass, once the text passes
  // `sizeLimit` bytes.
  environment_expansion(config_line_locations& locations, line_location location, std::size_t sizeLimit);

  // Expands every reference of `text`; true when at least one was replaced.
  bool expand(zarn_string& text);
  // One line "An empty environment variable '<name>' was used in the config.\n" per empty name met.
  const zarn_string& emptyVariableReport() const { return _emptyReport; }

 private:
  // A value spliced into the text; references inside it up to `end` come from variable `name`.
  struct spliced_value {
    std::size_t end;
    zarn_string name;
  };

  zarn_string _valueOf(const zarn_string& name, std::size_t line, const std::vector<spliced_value>& enclosing);

  config_line_locations& _locations;
  line_location _location;
  std::size_t _sizeLimit;
  std::set<zarn_string> _announced;
  zarn_string _emptyReport;
};

}  // namespace zarn::_zarn_config_detail
