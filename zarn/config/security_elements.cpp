#include "zarn/config/security_elements.h"

#include <vector>

#include "zarn/config/_zarn_config_manager.h"
#include "zarn/config/config_element_messages.h"
#include "zarn/config/config_services.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

constexpr const char* kDefaultAuthentication = "zarn-default-authentication-module";
constexpr const char* kImplicitAuthentication = "zarn-implicit-authentication-module";
constexpr const char* kDefaultEntitlement = "zarn-default-entitlement-module";
constexpr const char* kDefaultAuthenticator = "zarn-default-authenticator-module";
constexpr const char* kAdminContext = "zarn-admin";

enum class security_kind { authentication, entitlement, authenticator };

// The kind's top-level element of the process's configuration, the fallback of elements without a module;
// none before the configuration manager is ready.
const module_backed_element* globalElement(security_kind kind) {
  const _zarn_config_detail::_zarn_config_manager_impl* manager = _zarn_config_detail::manager();
  if (manager == nullptr) return nullptr;
  switch (kind) {
    case security_kind::authentication:
      return &manager->data.Authentication;
    case security_kind::entitlement:
      return &manager->data.Entitlement;
    case security_kind::authenticator:
      break;
  }
  return &manager->data.Authenticator;
}

void registerWith(security_kind kind, const zarn_string& contextName, const zarn_string& module,
                  const value_map& options, std::vector<zarn_string>& reasons) {
  switch (kind) {
    case security_kind::authentication:
      services().registerAuthentication(contextName, module, options, reasons);
      break;
    case security_kind::entitlement:
      services().registerEntitlement(contextName, module, options, reasons);
      break;
    case security_kind::authenticator:
      services().registerAuthenticator(contextName, module, options, reasons);
      break;
  }
}

// Registers the element's module, or the global element's module and options when it names none, and
// reports the reasons of a refusal against `failedChild`.
void registerModule(security_kind kind, const zarn_string& contextName, const module_backed_element& element,
                    const zarn_string& failedChild) {
  const module_backed_element* global = globalElement(kind);
  const module_backed_element& chosen = element.Module.set || global == nullptr ? element : *global;
  std::vector<zarn_string> reasons;
  registerWith(kind, contextName, chosen.Module.value, chosen.options.values, reasons);
  if (!reasons.empty()) loadFailureError(element, failedChild, reasons);
}

// The global element (empty context name) takes its default module, always; any other registers while the
// process loads its own configuration.
void takeDefaultOrRegister(security_kind kind, const zarn_string& contextName, module_backed_element& element,
                           const char* defaultModule, const zarn_string& failedChild) {
  if (contextName.empty()) {
    element.values.getString("Module", element.Module, defaultModule);
  } else if (g_isGlobalInit) {
    registerModule(kind, contextName, element, failedChild);
  }
}

}  // namespace

tAuthentication::tAuthentication(const zarn_string& contextName, xmlNodePtr node)
    : module_backed_element(node, {kAnyChildButModule}) {
  if (!g_isGlobalInit) return;
  if (contextName.empty()) {
    values.getString("Module", Module, kDefaultAuthentication);
  } else if (contextName == kAdminContext && services().authenticationModuleName("") == kDefaultAuthentication) {
    values.getString("Module", Module, kImplicitAuthentication);
  }
  registerModule(security_kind::authentication, contextName, *this, "Module");
}

bool tAuthentication::allowsEveryone() const { return Module.value == kImplicitAuthentication; }

tEntitlement::tEntitlement(const zarn_string& contextName, xmlNodePtr node)
    : module_backed_element(node, {kAnyChildButModule}) {
  takeDefaultOrRegister(security_kind::entitlement, contextName, *this, kDefaultEntitlement, "Module");
}

void tEntitlement::registerEntitlement(const zarn_string& contextName) const {
  registerModule(security_kind::entitlement, contextName, *this, "Module");
}

tAuthenticator::tAuthenticator(const zarn_string& contextName, xmlNodePtr node)
    : module_backed_element(node, {kAnyChildButModule}) {
  takeDefaultOrRegister(security_kind::authenticator, contextName, *this, kDefaultAuthenticator,
                        "Module (Authenticator)");
}

}  // namespace zarn::zarn_config
