#pragma once

#include <libxml/tree.h>

namespace zarn::zarn_config {

// The one node an XPath expression selects, over a whole document or relative to a context node ("./Name");
// null when it selects nothing or cannot be evaluated. Several matches give the warning "found multiple
// configuration values for <xpath>" and the first match in document order.
xmlNodePtr selectNode(xmlDocPtr document, const char* xpath);
xmlNodePtr selectNode(xmlNodePtr context, const char* xpath);

}  // namespace zarn::zarn_config
