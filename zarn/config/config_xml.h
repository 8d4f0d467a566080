#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstddef>

#include "toolkit/util/zarn_string.h"

// The libxml2 calls of the configuration: parsing from memory with explicit options, printing, the text of
// an element and XPath queries. Each call states its options, so nothing depends on libxml2's per-thread
// defaults and texts may be parsed on any thread.
namespace zarn::_zarn_config_detail {

// Where a text comes from decides how far the reader trusts it.
enum class text_origin {
  // The process's own configuration file: entities are substituted.
  own_configuration,
  // A peer's configuration or a run-time definition: no entity substitution, no DTD or network loading.
  outside,
};

// Initialises libxml2's global state, which the library would otherwise set up lazily and without a lock
// on whichever threads first use it at once. Every entry point below calls it first.
void initialiseXml();

// The reader's complaint about a rejected text; an empty message when it gave no detail.
struct xml_parse_error {
  zarn_string message;
  long line = 0;
};

// The parsed document, owned by the caller (xmlFreeDoc); null with `error` filled when the text is
// rejected. Line numbers past 65535 are kept, and elements in the root element's default namespace are taken
// out of it, so a root written with attributes reads like a bare one.
xmlDocPtr parseXml(const char* text, std::size_t length, text_origin origin, xml_parse_error& error);

// The document as the writer prints it, without indentation (or with it).
zarn_string printXml(xmlDocPtr document, bool indent = false);

// The concatenated text and CDATA children of an element (not of deeper elements); `hasContent` tells
// whether that concatenation is non-empty.
zarn_string directText(xmlNodePtr element, bool& hasContent);

// An XPath expression evaluated over a document, or relative to a context node; the result lives as long
// as the query. Evaluation problems give an empty result and print nothing.
class xpath_query {
 public:
  xpath_query(xmlDocPtr document, const char* expression);
  xpath_query(xmlNodePtr context, const char* expression);
  ~xpath_query();
  xpath_query(const xpath_query&) = delete;
  xpath_query& operator=(const xpath_query&) = delete;

  // The selected nodes in document order; 0 when the expression failed or selected no node set.
  int size() const;
  xmlNodePtr node(int index) const;

 private:
  void _evaluate(xmlDocPtr document, xmlNodePtr context, const char* expression);

  xmlXPathContextPtr _context = nullptr;
  xmlXPathObjectPtr _result = nullptr;
};

}  // namespace zarn::_zarn_config_detail
