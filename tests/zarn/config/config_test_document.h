#pragma once

#include <libxml/tree.h>

#include <string>

#include "zarn/config/config_xml.h"

namespace zarn_config_test {

// A parsed XML text for the length of a test.
class test_document {
 public:
  explicit test_document(const std::string& text) {
    zarn::_zarn_config_detail::xml_parse_error rejected;
    _document = zarn::_zarn_config_detail::parseXml(text.data(), text.size(),
                                                    zarn::_zarn_config_detail::text_origin::outside, rejected);
  }
  test_document(const test_document&) = delete;
  test_document& operator=(const test_document&) = delete;
  ~test_document() { xmlFreeDoc(_document); }

  xmlDocPtr get() const { return _document; }
  xmlNodePtr root() const { return xmlDocGetRootElement(_document); }

 private:
  xmlDocPtr _document = nullptr;
};

}  // namespace zarn_config_test
