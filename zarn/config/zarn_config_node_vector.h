#pragma once

#include <libxml/tree.h>

#include <vector>

#include "zarn/config/config_xml.h"

namespace zarn::zarn_config {

// The list form of a configuration element: one T, built from its XML node, for every node an XPath
// expression selects, in document order, after the given defaults. A null document or node, or an
// expression that cannot be evaluated, adds nothing.
template <class T>
class zarn_config_node_vector : public std::vector<T> {
 public:
  zarn_config_node_vector(xmlDocPtr document, const char* xpath, const std::vector<T>& defaults = {})
      : std::vector<T>(defaults) {
    load(document, xpath);
  }
  zarn_config_node_vector(xmlNodePtr context, const char* xpath, const std::vector<T>& defaults = {})
      : std::vector<T>(defaults) {
    load(context, xpath);
  }

  void load(xmlDocPtr document, const char* xpath) { _append(_zarn_config_detail::xpath_query(document, xpath)); }
  void load(xmlNodePtr context, const char* xpath) { _append(_zarn_config_detail::xpath_query(context, xpath)); }

 private:
  void _append(const _zarn_config_detail::xpath_query& query) {
    for (int i = 0; i < query.size(); ++i) this->push_back(T(query.node(i)));
  }
};

}  // namespace zarn::zarn_config
