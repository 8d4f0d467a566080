#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// One destination of the server's log (Logging/Target). It checks the protocol and the level words; the
// logger receives every child of the target, read or not, through the value map.
class tLoggingTarget : public zarn_config_node {
 public:
  explicit tLoggingTarget(xmlNodePtr node);

  zarn_config_string Protocol;
  zarn_config_string Level;
  zarn_config_string Levels;

 private:
  // A gzip target whose file name lacks the ".gz" suffix draws a warning.
  void _checkGzipFileName();
};

}  // namespace zarn::zarn_config
