#include "zarn/config/_zarn_config_impl.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>

#include "toolkit/util/convert.h"
#include "toolkit/util/directory.h"
#include "toolkit/util/string_utils.h"
#include "toolkit/util/unit_parsers.h"
#include "zarn/config/config_environment.h"
#include "zarn/config/config_file_reader.h"
#include "zarn/config/config_select_node.h"
#include "zarn/config/zarn_config.h"
#include "zarn/config/zarn_config_string.h"

namespace zarn::_zarn_config_detail {

thread_local bool g_validationDisabled = false;

namespace {

constexpr const char* kNotForZarn = "configuration file does not appear to be for ZARN.";
constexpr std::uint64_t kLargestPlainSlabSize = 1000000000;

void ignoreGenericError(void*, const char*, ...) {}

// Turns validation on again for the thread when a parse ends.
struct validation_scope {
  ~validation_scope() { g_validationDisabled = false; }
};

zarn_string slabSizeText(std::uint64_t size) {
  return size <= kLargestPlainSlabSize ? bex::string_utils::sizeAsString(size) : zarn_string("1GB");
}

// "remove the ... elements" or "replace ... elements with <SlabSize>...</SlabSize>".
zarn_string legacySizingAdvice(const legacy_sizing& sizing, const char* removeWords, const char* removeEnd) {
  if (sizing.slabSize == 0) return removeWords + sizing.elementNames + removeEnd;
  return "replace " + sizing.elementNames + " elements with <SlabSize>" + slabSizeText(sizing.slabSize) + "</SlabSize>";
}

// The start of the root element's start tag: "<ZARNConfig" followed by '>', '/' or white space.
std::size_t rootTagPosition(const zarn_string& text) {
  constexpr std::size_t kTagLength = sizeof("<ZARNConfig") - 1;
  for (std::size_t at = text.find("<ZARNConfig"); at != zarn_string::npos; at = text.find("<ZARNConfig", at + 1)) {
    const unsigned char next = static_cast<unsigned char>(text[at + kTagLength]);
    if (next == '>' || next == '/' || std::isspace(next)) return at;
  }
  return zarn_string::npos;
}

}  // namespace

_zarn_config_impl::_zarn_config_impl(zarn_config_data* data, text_origin origin) : _data(data), _origin(origin) {
  initialiseXml();
  xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
}

_zarn_config_impl::~_zarn_config_impl() { _freeDocuments(); }

void _zarn_config_impl::_freeDocuments() {
  if (_document != nullptr) xmlFreeDoc(_document);
  if (_proprietaryDocument != nullptr) xmlFreeDoc(_proprietaryDocument);
  _document = nullptr;
  _proprietaryDocument = nullptr;
  _proprietaryNode = nullptr;
}

void _zarn_config_impl::initGlobal(const zarn_string& path, bool validate) {
  _errorsAreFatal = validate;
  zarn_string text;
  if (!readConfigFile(path, config_file_kind::configuration, text)) return;
  _lineLocations.appendFile(bex::directory::baseName(path), text);
  _filePath = path;
  initWithString(std::move(text), validate);
}

void _zarn_config_impl::initWithString(zarn_string text, bool validate) {
  _errorsAreFatal = validate;
  setReservedVariables(_filePath);
  environment_expansion expansion(
      _lineLocations, [this](std::uint64_t line) { return getConfigLocation(line); }, _cycleThreshold);
  for (;;) {
    const bool expanded = expansion.expand(text);
    const bool included = _parseAndExpand(text);
    if (!expanded && !included) break;
  }
  if (!expansion.emptyVariableReport().empty()) zarn_config::error(expansion.emptyVariableReport());
  for (const zarn_string& deferred : _deferredErrors) zarn_config::error(deferred);
  _extract();
  _reportLegacySizing();
  _makeTrimmedText();
  _makeProprietaryText();
}

void _zarn_config_impl::parse(zarn_string text) {
  const validation_scope scope;
  _parseAndExpand(text);
  if (_document != nullptr) _extract();
}

bool _zarn_config_impl::_parseAndExpand(zarn_string& text) {
  _freeDocuments();
  xml_parse_error rejected;
  _document = parseXml(text.data(), text.size(), _origin, rejected);
  if (_document == nullptr) {
    zarn_config::error(rejected.message.empty() ? zarn_string(kNotForZarn)
                                                : "configuration parsing error on " +
                                                      getConfigLocation(static_cast<std::uint64_t>(rejected.line)) +
                                                      ": " + rejected.message);
    if (_origin == text_origin::own_configuration) endStartup();
    return false;
  }
  if (!_thresholdExceeded && text.size() > _cycleThreshold) _reportCycleThreshold();
  _noteRootLine();
  _readIncludeCommentDefault();
  // A text from outside keeps its Include elements as they are: expanding them would read local files.
  const bool included =
      _origin == text_origin::own_configuration && !_thresholdExceeded && expandIncludeElements(_document);
  _configText = printXml(_document);
  text = _configText;
  return included;
}

void _zarn_config_impl::_reportCycleThreshold() {
  _thresholdExceeded = true;
  zarn_config::error("The ZARN configuration has exceeded the cycle detection threshold " +
                     bex::string_utils::sizeAsString(_cycleThreshold));
}

void _zarn_config_impl::_readIncludeCommentDefault() {
  if (_wrapIncludeComments) return;
  xmlNodePtr setting = zarn_config::selectNode(_document, "/ZARNConfig/ConfigIncludeCommentDefault");
  if (setting == nullptr || setting->children == nullptr) return;
  bex::friendly_boolean wrap;
  wrap.assign(zarn_config::zarn_config_string(setting).value);
  _wrapIncludeComments = wrap._isValid && wrap._value;
}

void _zarn_config_impl::_noteRootLine() {
  xmlNodePtr root = zarn_config::selectNode(_document, "/ZARNConfig");
  if (root == nullptr) return;
  const std::uint64_t line = static_cast<std::uint64_t>(xmlGetLineNo(root));
  if (_rootLine == 0) {
    _rootLine = line;
  } else if (_lineOffset == 0 && line != _rootLine) {
    _lineOffset = static_cast<std::int32_t>(_rootLine - line);
  }
}

void _zarn_config_impl::_reportLegacySizing() {
  if (_legacyTopicSizing.empty() && _legacyViewSizing.empty()) return;
  zarn_config::warning("RecordSize, IncrementSize, and InitialSize have been deprecated and replaced with SlabSize.");
  for (const legacy_sizing& topic : _legacyTopicSizing) {
    zarn_config::suggestion("For SOW topic '" + topic.name + "' " +
                            legacySizingAdvice(topic, "remove the ", " elements"));
  }
  for (const legacy_sizing& view : _legacyViewSizing) {
    zarn_config::suggestion("For View topic '" + view.name + "' " + legacySizingAdvice(view, "remove ", ""));
  }
  _legacyTopicSizing.clear();
  _legacyViewSizing.clear();
}

void _zarn_config_impl::_makeTrimmedText() {
  const std::size_t root = rootTagPosition(_configText);
  if (root == zarn_string::npos) {
    zarn_config::error(kNotForZarn);
    return;
  }
  _trimmedText = _configText.substr(root);
}

bool _zarn_config_impl::getConfigValue(const zarn_string& path, zarn_string& out) const {
  const xpath_query query(_document, path.c_str());
  if (query.size() == 0) return false;
  xmlNodePtr node = query.node(0);
  if (node->children == nullptr) return true;
  xmlChar* text = xmlNodeListGetString(_document, node->children, 1);
  if (text != nullptr) {
    out = bex::string_utils::trim_copy(zarn_string(reinterpret_cast<const char*>(text)));
    xmlFree(text);
  }
  return true;
}

zarn_string plainLocation(std::uint64_t line) {
  if (line == 0) return "this configuration";
  char digits[24];
  return "line " + zarn_string(digits, bex::string_utils::convertInt(digits, line));
}

zarn_string _zarn_config_impl::getConfigLocation(std::uint64_t line) const {
  if (line == 0 || _lineLocations.empty() || g_validationDisabled || !_validationEnabled) return plainLocation(line);
  const std::int64_t position = static_cast<std::int64_t>(line) + _lineOffset - 1;
  return position < 0 ? zarn_string() : _lineLocations.at(static_cast<std::size_t>(position));
}

_zarn_config_impl* createConfig(zarn_config_data* data, const zarn_string& text) {
  auto* config = new _zarn_config_impl(data, text_origin::outside);
  config->parse(text);
  return config;
}

void destroyConfig(_zarn_config_impl* config) { delete config; }

}  // namespace zarn::_zarn_config_detail
