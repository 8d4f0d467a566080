#include <glob.h>
#include <libxml/tree.h>

#include <cstdlib>

#include "toolkit/util/convert.h"
#include "zarn/config/_zarn_config_impl.h"
#include "zarn/config/config_file_reader.h"
#include "zarn/config/zarn_config.h"

namespace zarn::_zarn_config_detail {

namespace {

constexpr const char* kExpansionPrefix = "environment variable expansion at ";

// The file named by a location text ("sub/a.xml line 3", possibly after expansion prefixes).
zarn_string fileOfLocation(const zarn_string& location) {
  std::size_t start = 0;
  while (location.compare(start, std::char_traits<char>::length(kExpansionPrefix), kExpansionPrefix) == 0) {
    start += std::char_traits<char>::length(kExpansionPrefix);
  }
  const std::size_t line = location.rfind(" line ");
  return line == zarn_string::npos || line < start ? zarn_string() : location.substr(start, line - start);
}

zarn_string attribute(xmlNodePtr element, const char* name, bool& present) {
  xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  present = value != nullptr;
  const zarn_string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

zarn_string contentOf(xmlNodePtr element) {
  xmlChar* content = xmlNodeGetContent(element);
  const zarn_string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

zarn_string printNode(xmlNodePtr node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, node->doc, node, 0, 0);
  const zarn_string printed(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                            static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return printed;
}

void surroundWithComments(xmlNodePtr include) {
  const zarn_string printed = printNode(include);
  xmlAddPrevSibling(include, xmlNewComment(reinterpret_cast<const xmlChar*>(("Start " + printed).c_str())));
  xmlAddNextSibling(include, xmlNewComment(reinterpret_cast<const xmlChar*>(("End " + printed).c_str())));
}

void removeNode(xmlNodePtr node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

// Holds a glob result for its lifetime.
struct glob_result {
  glob_t paths{};
  int status;
  explicit glob_result(const zarn_string& pattern) : status(::glob(pattern.c_str(), GLOB_ERR, nullptr, &paths)) {}
  ~glob_result() { ::globfree(&paths); }
  glob_result(const glob_result&) = delete;
  glob_result& operator=(const glob_result&) = delete;
};

}  // namespace

bool _zarn_config_impl::shouldWrapComments(xmlNodePtr element) const {
  bool present = false;
  const zarn_string comment = attribute(element, "comment", present);
  if (!present) return _wrapIncludeComments;
  bex::friendly_boolean wrap;
  wrap.assign(comment);
  return wrap._isValid && wrap._value;
}

bool _zarn_config_impl::expandIncludeElements(xmlDocPtr document) {
  const xpath_query includes(document, "//Include");
  if (includes.size() == 0) return false;
  xmlNodePtr include = includes.node(0);
  const zarn_string name(reinterpret_cast<const char*>(include->name));
  const std::uint64_t line = static_cast<std::uint64_t>(xmlGetLineNo(include));
  const std::int64_t located = static_cast<std::int64_t>(line) + _lineOffset - 1;
  // Where the included files' line texts go: before the Include element's own, after each other.
  std::size_t position = located < 0 ? _lineLocations.size() : static_cast<std::size_t>(located);
  bool hasFile = false;
  zarn_string path = attribute(include, "file", hasFile);
  if (path.empty()) path = contentOf(include);
  if (path.empty()) {
    zarn_config::error(name + " element on " + getConfigLocation(line) + " requires a path value or 'file' attribute.");
    endStartup();
  }
  const char* directoryValue = std::getenv("ZARN_CONFIG_DIRECTORY");
  const zarn_string directory(directoryValue);
  if (shouldWrapComments(include)) surroundWithComments(include);
  const glob_result matches(path[0] == '/' ? path : directory + "/" + path);
  if (matches.status == GLOB_NOMATCH) {
    _deferredErrors.insert("No match found for " + name + " element on " + getConfigLocation(line) + " '" + path +
                           "' in " + directory + ".");
    return false;
  }
  if (matches.status == 0) {
    const zarn_string includingFile = fileOfLocation(getConfigLocation(line));
    for (std::size_t i = 0; i < matches.paths.gl_pathc; ++i) {
      const zarn_string file(matches.paths.gl_pathv[i]);
      const zarn_string fileName = file.compare(0, directory.size(), directory) == 0 && file.size() > directory.size()
                                       ? file.substr(directory.size() + 1)
                                       : file;
      if (_includesItself(includingFile, fileName)) return false;
      if (!_insertIncludeFile(include, file, fileName, position)) return false;
      _includedBy[fileName] = includingFile;
    }
  }
  removeNode(include);
  return true;
}

bool _zarn_config_impl::_includesItself(const zarn_string& includingFile, const zarn_string& fileName) {
  zarn_string current = includingFile;
  for (std::size_t step = 0; !current.empty() && step <= _includedBy.size(); ++step) {
    if (current == fileName) {
      _reportCycleThreshold();
      return true;
    }
    const auto including = _includedBy.find(current);
    if (including == _includedBy.end()) break;
    current = including->second;
  }
  return false;
}

bool _zarn_config_impl::_insertIncludeFile(xmlNodePtr include, const zarn_string& file, const zarn_string& fileName,
                                           std::size_t& position) {
  zarn_string content;
  if (!readConfigFile(file, config_file_kind::include, content)) return false;
  if (content.empty()) return true;
  const zarn_string wrapped = "<ZARN_GLOB_ROOT>" + content + "</ZARN_GLOB_ROOT>";
  const std::size_t lines = countLineFeeds(wrapped.begin(), wrapped.end());
  if (lines != 0) {
    _lineLocations.insertFile(position, fileName, lines);
    position += lines;
  }
  xml_parse_error rejected;
  xmlDocPtr parsed = parseXml(wrapped.data(), wrapped.size(), text_origin::own_configuration, rejected);
  if (parsed == nullptr) {
    zarn_config::error("Unable to parse the contents of include file '" + file + "'" +
                       (rejected.message.empty() ? zarn_string() : ": " + rejected.message));
    return false;
  }
  for (xmlNodePtr child = xmlDocGetRootElement(parsed)->children; child != nullptr; child = child->next) {
    xmlAddPrevSibling(include, xmlDocCopyNode(child, include->doc, 1));
  }
  xmlFreeDoc(parsed);
  return true;
}

}  // namespace zarn::_zarn_config_detail
