#include "zarn/config/config_xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "toolkit/util/convert.h"

namespace zarn::_zarn_config_detail {

namespace {

constexpr int kQuiet = XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
constexpr int kOwnConfigurationOptions = kQuiet | XML_PARSE_BIG_LINES | XML_PARSE_NOENT;
constexpr int kOutsideOptions = kQuiet | XML_PARSE_BIG_LINES | XML_PARSE_NONET;

void ignoreStructuredError(void*, xmlErrorPtr) {}

// Takes every element out of the root element's default namespace, so that a root written with an xmlns
// attribute answers the same paths as a bare one.
void dropDefaultNamespace(xmlDocPtr document) {
  xmlNodePtr root = xmlDocGetRootElement(document);
  xmlNsPtr defaultNamespace = nullptr;
  for (xmlNsPtr declared = root == nullptr ? nullptr : root->nsDef; declared != nullptr; declared = declared->next) {
    if (declared->prefix == nullptr) defaultNamespace = declared;
  }
  if (defaultNamespace == nullptr) return;
  for (xmlNodePtr node = root; node != nullptr;) {
    if (node->type == XML_ELEMENT_NODE && node->ns == defaultNamespace) node->ns = nullptr;
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    node = node == nullptr || node == root ? nullptr : node->next;
  }
}

}  // namespace

void initialiseXml() {
  static std::mutex initialising;
  const std::lock_guard<std::mutex> guard(initialising);
  xmlInitParser();
}

xmlDocPtr parseXml(const char* text, std::size_t length, text_origin origin, xml_parse_error& error) {
  initialiseXml();
  xmlResetLastError();
  const int options = origin == text_origin::own_configuration ? kOwnConfigurationOptions : kOutsideOptions;
  xmlDocPtr document = xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr, options);
  if (document != nullptr) {
    dropDefaultNamespace(document);
    return document;
  }
  const xmlError* last = xmlGetLastError();
  if (last != nullptr && last->message != nullptr) {
    error.message = bex::string_utils::trim_copy(zarn_string(last->message));
    error.line = last->line;
  }
  return nullptr;
}

zarn_string printXml(xmlDocPtr document, bool indent) {
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(document, &buffer, &size, indent ? 1 : 0);
  zarn_string printed(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
  xmlFree(buffer);
  return printed;
}

zarn_string directText(xmlNodePtr element, bool& hasContent) {
  zarn_string text;
  for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr) {
      text.append(reinterpret_cast<const char*>(child->content));
    }
  }
  hasContent = !text.empty();
  return text;
}

xpath_query::xpath_query(xmlDocPtr document, const char* expression) { _evaluate(document, nullptr, expression); }

xpath_query::xpath_query(xmlNodePtr context, const char* expression) {
  if (context != nullptr) _evaluate(context->doc, context, expression);
}

void xpath_query::_evaluate(xmlDocPtr document, xmlNodePtr context, const char* expression) {
  if (document == nullptr) return;
  initialiseXml();
  _context = xmlXPathNewContext(document);
  if (_context == nullptr) return;
  _context->error = ignoreStructuredError;
  if (context != nullptr) _context->node = context;
  _result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), _context);
}

xpath_query::~xpath_query() {
  if (_result != nullptr) xmlXPathFreeObject(_result);
  if (_context != nullptr) xmlXPathFreeContext(_context);
}

int xpath_query::size() const {
  if (_result == nullptr || _result->type != XPATH_NODESET || _result->nodesetval == nullptr) return 0;
  return _result->nodesetval->nodeNr;
}

xmlNodePtr xpath_query::node(int index) const { return _result->nodesetval->nodeTab[index]; }

}  // namespace zarn::_zarn_config_detail
