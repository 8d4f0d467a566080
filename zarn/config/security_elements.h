#pragma once

#include <libxml/tree.h>

#include "zarn/config/module_options.h"

namespace zarn::zarn_config {

// The module that checks clients' logons for a context: the whole server (empty name), a transport or the
// admin interface ("zarn-admin"). While the process loads its own configuration it registers its module,
// or without one the global element's module and options, under the context name.
class tAuthentication : public module_backed_element {
 public:
  tAuthentication() = default;
  tAuthentication(const zarn_string& contextName, xmlNodePtr node);

  // Whether the module is the implicit one that lets every logon in.
  bool allowsEveryone() const;
};

// The module that grants access to topics for a context; registered the same way, except that the global
// element (empty name) only takes its default.
class tEntitlement : public module_backed_element {
 public:
  tEntitlement() = default;
  tEntitlement(const zarn_string& contextName, xmlNodePtr node);

  // Registers this element's module, or the global element's, for `contextName`.
  void registerEntitlement(const zarn_string& contextName) const;
};

// The module that supplies the credentials of the server's own logons to peers, registered like an
// entitlement.
class tAuthenticator : public module_backed_element {
 public:
  tAuthenticator() = default;
  tAuthenticator(const zarn_string& contextName, xmlNodePtr node);
};

}  // namespace zarn::zarn_config
