#include "zarn/config/config_environment.h"

#include <cstdlib>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/directory.h"
#include "zarn/config/zarn_config.h"
#include "zarn/engine/zarn_version.h"

namespace zarn::_zarn_config_detail {

namespace {

struct reserved_variable {
  const char* name;
  zarn_string value;
};

void logIfSet(const char* name) {
  if (const char* value = std::getenv(name)) bex::zarn_logger::log(bex::errors::E000067(name, zarn_string(value)));
}

}  // namespace

void setReservedVariables(const zarn_string& path) {
  const reserved_variable reserved[] = {
      {"ZARN_CONFIG_PATH", path},
      {"ZARN_CONFIG_DIRECTORY", bex::_directory_detail::dirname(path.c_str())},
      {"ZARN_VERSION", zarn_get_version()},
  };
  for (const reserved_variable& variable : reserved) {
    if (std::getenv(variable.name) != nullptr) {
      zarn_config::warning(zarn_string("The environment variable '") + variable.name +
                           "' is reserved by ZARN and has been overridden.");
    }
  }
  for (const reserved_variable& variable : reserved) ::setenv(variable.name, variable.value.c_str(), 1);
  logIfSet("LD_LIBRARY_PATH");
  logIfSet("LD_PRELOAD");
}

environment_expansion::environment_expansion(config_line_locations& locations, line_location location,
                                             std::size_t sizeLimit)
    : _locations(locations), _location(std::move(location)), _sizeLimit(sizeLimit) {}

bool environment_expansion::expand(zarn_string& text) {
  bool expanded = false;
  std::vector<spliced_value> enclosing;
  // Nothing before `from` holds a reference, so searching from there is searching from the beginning.
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = text.find("${", from);
    if (open == zarn_string::npos || text.size() > _sizeLimit) break;
    while (!enclosing.empty() && enclosing.back().end <= open) enclosing.pop_back();
    const std::size_t line = countLineFeeds(text.begin(), text.begin() + open);
    const std::size_t close = text.find('}', open);
    const std::size_t end = close == zarn_string::npos ? text.size() : close + 1;
    if (close == zarn_string::npos) {
      zarn_config::error("Improper termination of environment variable expansion on " + _location(line + 1) + ".");
    }
    const zarn_string name(text, open + 2, (close == zarn_string::npos ? text.size() : close) - open - 2);
    const zarn_string value = _valueOf(name, line, enclosing);
    text.replace(open, end - open, value);
    expanded = true;
    for (spliced_value& outer : enclosing) outer.end = outer.end + value.size() - (end - open);
    const std::size_t valueLines = countLineFeeds(value.begin(), value.end());
    if (valueLines != 0 && !_locations.empty()) _locations.expandAt(line, valueLines + 1);
    if (!value.empty()) enclosing.push_back({open + value.size(), name});
    from = open;
  }
  return expanded;
}

zarn_string environment_expansion::_valueOf(const zarn_string& name, std::size_t line,
                                            const std::vector<spliced_value>& enclosing) {
  for (const spliced_value& outer : enclosing) {
    if (outer.name == name) {
      zarn_config::error("The environment variable '" + name + "' refers to itself on " + _location(line + 1) + ".");
      return zarn_string();
    }
  }
  const char* found = std::getenv(name.c_str());
  const zarn_string value(found);
  if (_announced.insert(name).second) {
    bex::zarn_logger::log(bex::errors::E000036(name, value));
    if (value.empty()) _emptyReport += "An empty environment variable '" + name + "' was used in the config.\n";
  }
  return value;
}

}  // namespace zarn::_zarn_config_detail
