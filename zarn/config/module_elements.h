#pragma once

#include <libxml/tree.h>

#include "zarn/config/module_options.h"
#include "zarn/config/zarn_config_node.h"
#include "zarn/config/zarn_config_values.h"

namespace zarn::zarn_config {

// A module library to load under a name. Built while the process loads its own configuration, it loads the
// library and initialises the module with its options, so that later elements can name the module.
class tModule : public zarn_config_node {
 public:
  tModule() = default;
  explicit tModule(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string Library;
  tModuleOptions options;
};

// A user-defined expression function exported by a loaded module; registered while the process loads its
// own configuration.
class tFunction : public zarn_config_node {
 public:
  tFunction() = default;
  explicit tFunction(xmlNodePtr node);

  zarn_config_string Name;
  zarn_config_string Module;
  zarn_config_string Symbol;
  // The largest value accepts any number of arguments.
  zarn_config_unsigned ParameterCount;
};

// A name served by a module, configured or built in; the children the module reads stay in the value map.
class named_module_element : public zarn_config_node {
 public:
  named_module_element() = default;
  explicit named_module_element(xmlNodePtr node);
  // A built-in one: no XML element, `Name` and `Module` recorded as set with line 0.
  named_module_element(const zarn_string& elementName, const zarn_string& name, const zarn_string& module);

  zarn_config_string Name;
  zarn_config_string Module;
};

// A message type that transports may carry.
class tMessageType : public named_module_element {
 public:
  tMessageType() = default;
  explicit tMessageType(xmlNodePtr node);
  tMessageType(const zarn_string& name, const zarn_string& module);
};

// A protocol that transports may speak; its AccessControlAllowOrigin may be a regular expression.
class tProtocol : public named_module_element {
 public:
  tProtocol() = default;
  explicit tProtocol(xmlNodePtr node);
  tProtocol(const zarn_string& name, const zarn_string& module);
};

// The module that computes the keys of a topic's records; its topic definition registers it.
class tKeyGenerator : public module_backed_element {
 public:
  tKeyGenerator() = default;
  explicit tKeyGenerator(xmlNodePtr node) : module_backed_element(node) {}
};

// A module that filters a transport's messages; the transport binds it.
class tTransportFilter : public module_backed_element {
 public:
  tTransportFilter() = default;
  explicit tTransportFilter(xmlNodePtr node) : module_backed_element(node) {}
};

}  // namespace zarn::zarn_config
