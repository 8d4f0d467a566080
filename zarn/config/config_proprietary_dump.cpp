#include <libxml/tree.h>

#include <cstring>

#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/zarn_config_data.h"
#include "zarn/engine/zarn_supported_version.h"

namespace zarn::_zarn_config_detail {

namespace {

constexpr const char* kMask = "********";
constexpr const char* kLogonVersion = "12";

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool isNamed(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool hasText(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return true;
  }
  return false;
}

// Replaces the text of every element at or below `node` that holds text and no child element.
void maskValues(xmlNodePtr node) {
  bool hasElement = false;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    hasElement = true;
    maskValues(child);
  }
  if (!hasElement && hasText(node)) xmlNodeSetContent(node, xml(kMask));
}

// Module options carry credentials and PrivateKey a key's location or text: peers need neither.
void maskSecrets(xmlNodePtr node) {
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (isNamed(child, "Options") || isNamed(child, "PrivateKey")) {
      maskValues(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      maskSecrets(child);
    }
  }
}

void addVersionChild(xmlNodePtr proprietary, xmlNodePtr root, const char* name, const char* text) {
  xmlNewTextChild(proprietary, nullptr, xml(name), xml(text));
  xmlNodeAddContent(proprietary, xml("\n  "));
  xmlNodeAddContent(root, xml("\n"));
}

}  // namespace

void _zarn_config_impl::_makeProprietaryText() {
  if (!_needsProprietaryText) return;
  xml_parse_error rejected;
  _proprietaryDocument = parseXml(_trimmedText.data(), _trimmedText.size(), _origin, rejected);
  xmlNodePtr root = _proprietaryDocument == nullptr ? nullptr : xmlDocGetRootElement(_proprietaryDocument);
  if (root == nullptr) return;
  if (_proprietaryNode == nullptr) {
    xmlNodeAddContent(root, xml("  "));
    _proprietaryNode = xmlNewChild(root, nullptr, xml("ZARNProprietary"), nullptr);
    xmlNodeAddContent(_proprietaryNode, xml("\n    "));
  } else {
    xmlNodeAddContent(_proprietaryNode, xml("  "));
  }
  const zarn_config::tZARNProprietary& written = _data->ZARNProprietary;
  if (!written.LogonVersion.valid) addVersionChild(_proprietaryNode, root, "LogonVersion", kLogonVersion);
  if (!written.ZARNVersion.set) {
    addVersionChild(_proprietaryNode, root, "ZARNVersion", zarn_supported_version::minSupportedVersionString().c_str());
  }
  maskSecrets(root);
  _proprietaryText = printXml(_proprietaryDocument, true);
}

}  // namespace zarn::_zarn_config_detail
