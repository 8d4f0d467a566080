#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config_test_document.h"
#include "zarn/config/config_error_sink.h"

namespace zarn_config_test {

// Builds elements from XML snippets inside an error sink; the last snippet's document lives as long as the
// fixture, as the element's XML node does.
class ElementTest : public ::testing::Test {
 protected:
  template <class Element>
  Element build(const std::string& xml) {
    _document = std::make_unique<test_document>(xml);
    return Element(_document->root());
  }

  // The sink's texts, taken out of it so that the next build starts afresh.
  std::vector<std::string> takeErrors() { return _take(sink.errors); }
  std::vector<std::string> takeWarnings() { return _take(sink.warnings); }

  zarn::zarn_config::config_error_sink sink;

 private:
  static std::vector<std::string> _take(std::vector<zarn::zarn_string>& texts) {
    std::vector<std::string> taken;
    for (const zarn::zarn_string& text : texts) taken.emplace_back(text.c_str());
    texts.clear();
    return taken;
  }

  std::unique_ptr<test_document> _document;
};

}  // namespace zarn_config_test
