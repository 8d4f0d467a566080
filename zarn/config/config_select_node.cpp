#include "zarn/config/config_select_node.h"

#include "zarn/config/config_xml.h"
#include "zarn/config/zarn_config.h"

namespace zarn::zarn_config {

namespace {

xmlNodePtr firstOf(const _zarn_config_detail::xpath_query& query, const char* xpath) {
  if (query.size() == 0) return nullptr;
  if (query.size() > 1) warning(zarn_string("found multiple configuration values for ") + xpath);
  return query.node(0);
}

}  // namespace

xmlNodePtr selectNode(xmlDocPtr document, const char* xpath) {
  return firstOf(_zarn_config_detail::xpath_query(document, xpath), xpath);
}

xmlNodePtr selectNode(xmlNodePtr context, const char* xpath) {
  return firstOf(_zarn_config_detail::xpath_query(context, xpath), xpath);
}

}  // namespace zarn::zarn_config
