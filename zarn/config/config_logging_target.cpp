#include "zarn/config/config_logging_target.h"

#include <string_view>
#include <vector>

#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

const std::vector<zarn_string>& protocols() {
  static const std::vector<zarn_string> words{"stdout", "stderr", "file", "gzip", "syslog"};
  return words;
}

const std::vector<zarn_string>& levels() {
  static const std::vector<zarn_string> words{"none", "developer", "trace", "debug",    "stats",
                                              "info", "warning",   "error", "critical", "emergency"};
  return words;
}

}  // namespace

tLoggingTarget::tLoggingTarget(xmlNodePtr node) : zarn_config_node(node) {
  Protocol = values["Protocol"];
  Level = values["Level"];
  Levels = values["Levels"];
  missingElementError("Protocol", Protocol.set);
  if (Protocol.set) checkOneOf("Protocol", Protocol, protocols());
  if (Level.set) checkOneOf("Level", Level, levels());
  if (Levels.set) checkOneOrMoreOf("Levels", Levels, levels());
  _checkGzipFileName();
}

void tLoggingTarget::_checkGzipFileName() {
  const zarn_config_string fileName = values["FileName"];
  if (!isValidationEnabled() || Protocol.value != "gzip" || !fileName.set) return;
  const std::string_view text(fileName.value.data(), fileName.value.size());
  const std::size_t dot = text.rfind('.');
  if (dot != std::string_view::npos && text.substr(dot + 1) == "gz") return;
  warning(name + "." + fileName.name + " on " + getConfigLocation(static_cast<std::uint64_t>(fileName.line)) +
          " is using Protocol " + Protocol.value + " and FileName " + fileName.value + " which does not end in '.gz'");
}

}  // namespace zarn::zarn_config
