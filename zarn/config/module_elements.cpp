#include "zarn/config/module_elements.h"

#include <string>
#include <vector>

#include "toolkit/util/regex.h"
#include "toolkit/util/string_utils.h"
#include "toolkit/util/system/system.h"
#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kReservedModulePrefix = "zarn-";
constexpr const char* kAnyParameterCount = "18446744073709551615";
constexpr bex::system::version_info kProtobufGlibc{2, 5, 0, 0};

bool beginsWith(const zarn_string& text, const char* prefix) {
  const zarn_string start(prefix);
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

zarn_config_string builtInValue(const zarn_string& text) { return zarn_config_string(text, "unknown", 0); }

void checkProtobufGlibc(const zarn_config_string& module) {
  const bex::system::version_info& glibc = bex::system::glibcVersion();
  if (module.value != "protobuf" || glibc >= kProtobufGlibc) return;
  const std::string version = std::to_string(glibc.major) + "." + std::to_string(glibc.minor);
  error(zarn_string("Protobuf requires glibc version 2.5 or newer.\nThis system is currently using glibc version ") +
        version.c_str() + ".\nPlease update your glibc version to use Protobuf.");
}

// "*" and literal origins (dots alone do not make a pattern) are compared as they are; anything else must
// compile as a regular expression.
bool isValidOrigin(const zarn_string& origin) {
  if (origin.empty() || origin == "*") return true;
  zarn_string undotted = origin;
  for (std::size_t i = 0; i < undotted.size(); ++i) {
    if (undotted[i] == '.') undotted[i] = '_';
  }
  if (!bex::string_utils::isRegex(undotted)) return true;
  bex::regex pattern;
  return pattern._init(origin.data(), origin.size());
}

}  // namespace

tModule::tModule(xmlNodePtr node)
    : zarn_config_node(node), Name(values["Name"]), Library(values["Library"]), options(readModuleOptions(*this)) {
  missingElementError("Name", Name.set);
  missingElementError("Library", Library.set);
  if (beginsWith(Name.value, kReservedModulePrefix)) {
    error(name + ".Name on " + getConfigLocation(line) + " can not begin with 'zarn-', as it is reserved.\n");
  }
  if (!g_isGlobalInit) return;
  std::vector<zarn_string> reasons;
  if (!services().registerModule(Name.value, Library.value, options.values, reasons)) {
    loadFailureError(*this, "Library", reasons);
  }
}

tFunction::tFunction(xmlNodePtr node)
    : zarn_config_node(node),
      Name(values["Name"]),
      Module(values["Module"]),
      Symbol(values["Symbol"]),
      ParameterCount(values["ParameterCount"]) {
  missingElementError("Name", Name.set);
  missingElementError("Module", Module.set);
  missingElementError("Symbol", Symbol.set);
  values.getUnsigned("ParameterCount", ParameterCount, kAnyParameterCount);
  if (!g_isGlobalInit) return;
  std::vector<zarn_string> reasons;
  services().registerFunction(*this, reasons);
  if (!reasons.empty()) loadFailureError(*this, "Module", reasons);
}

named_module_element::named_module_element(xmlNodePtr node)
    : zarn_config_node(node, {kAnyChildButModule}), Name(values["Name"]), Module(values["Module"]) {}

named_module_element::named_module_element(const zarn_string& elementName, const zarn_string& builtInName,
                                           const zarn_string& module)
    : zarn_config_node(elementName, {kAnyChildButModule}),
      Name(builtInValue(builtInName)),
      Module(builtInValue(module)) {
  values.insert("Name", builtInName);
  values.insert("Module", module);
}

tMessageType::tMessageType(xmlNodePtr node) : named_module_element(node) {
  checkProtobufGlibc(Module);
  missingElementError("Name", Name.set);
}

tMessageType::tMessageType(const zarn_string& builtInName, const zarn_string& module)
    : named_module_element("MessageType", builtInName, module) {}

tProtocol::tProtocol(xmlNodePtr node) : named_module_element(node) {
  missingElementError("Name", Name.set);
  const zarn_config_string origin = values["AccessControlAllowOrigin"];
  if (origin.set && !isValidOrigin(origin.value)) {
    error("Invalid regex pattern in Protocols/Protocol/AccessControlAllowOrigin '" + origin.value + "' specified on " +
          getConfigLocation(line) + ".");
  }
}

tProtocol::tProtocol(const zarn_string& builtInName, const zarn_string& module)
    : named_module_element("Protocol", builtInName, module) {}

}  // namespace zarn::zarn_config
