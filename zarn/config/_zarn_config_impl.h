#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "toolkit/util/zarn_string.h"
#include "zarn/config/config_line_locations.h"
#include "zarn/config/config_xml.h"
#include "zarn/config/regex_topic_table.h"

namespace zarn {
class zarn_config_data;
namespace zarn_config {
class tConflatedTopic;
class tQueueDefinition;
}  // namespace zarn_config
}  // namespace zarn

namespace zarn::zarn_config {
class zarn_config_node;
class zarn_config_string;
}  // namespace zarn::zarn_config

namespace zarn::_zarn_config_detail {

// True on a thread that asked for its next parse to run without validation.
extern thread_local bool g_validationDisabled;

// A SOW topic or view that still uses the deprecated sizing elements, and the slab size proposed instead.
struct legacy_sizing {
  zarn_string name;
  std::uint64_t slabSize = 0;
  zarn_string elementNames;
};

// One configuration text being read: the process's own file or a text from outside (a replication peer's
// configuration, a run-time definition). It reads the text in passes, keeps the parsed document and the
// location of every line, and fills the `zarn_config_data` it was built over.
class _zarn_config_impl {
 public:
  // The libxml2 set-up: the library initialised and its generic error output silenced.
  _zarn_config_impl(zarn_config_data* data, text_origin origin);
  ~_zarn_config_impl();
  _zarn_config_impl(const _zarn_config_impl&) = delete;
  _zarn_config_impl& operator=(const _zarn_config_impl&) = delete;

  // The body of zarn_config::start: reads the file, numbers its lines, then initWithString.
  void initGlobal(const zarn_string& path, bool validate);
  // Reserved variables, reading passes with environment expansion, the collected reports, the extraction,
  // the deprecated-sizing report and the trimmed text.
  void initWithString(zarn_string text, bool validate);
  // Reading passes without environment expansion, then the extraction: a text from outside.
  void parse(zarn_string text);

  bool getConfigValue(const zarn_string& path, zarn_string& out) const;
  zarn_string getConfigLocation(std::uint64_t line) const;

  // Replaces the first Include element of the document by the content of the files it names; true when it
  // was replaced (also by nothing), false when there was none or a problem stopped the expansion.
  bool expandIncludeElements(xmlDocPtr document);
  // The element's "comment" attribute when it has one, else the configured default.
  bool shouldWrapComments(xmlNodePtr element) const;

  // Steps of the validation pass. The host's kernel limits and settings, only for the process's own
  // configuration while it loads; then the checks of the server's own routines on this processor.
  void _checkHostEnvironment();
  void _runSelfTests();

  // Replication needs a journal that records every replicated topic, distinct peer addresses and at most 63
  // synchronous peers; checked only when the configuration has replication destinations.
  void _validateReplication();
  // Every replication transport needs a journal.
  void _validateReplicationTransports();
  // True when the journal records both the queue's topic and its underlying topic.
  bool _isQueueJournaled(const zarn_config::tQueueDefinition& queue) const;

  // Warns when the file system holding `path` has less than `limit` bytes free, after creating the directory
  // for `element`'s setting `name`. Only while validation is enabled.
  void checkPathCapacity(const zarn_config::zarn_config_node& element, const zarn_string& name,
                         const zarn_config::zarn_config_string& path, std::uint64_t limit);

  // Recorded by the topic and view readers while the process's configuration loads.
  void recordLegacyTopicSizing(const legacy_sizing& sizing) { _legacyTopicSizing.push_back(sizing); }
  void recordLegacyViewSizing(const legacy_sizing& sizing) { _legacyViewSizing.push_back(sizing); }

  // zarn_config::populateConflatedTopicPattern over this configuration's table.
  void populateConflatedTopicPattern(zarn_config::tConflatedTopic& topic);

  zarn_string _filePath;
  zarn_string _configText;
  zarn_string _trimmedText;
  zarn_string _proprietaryText;
  xmlDocPtr _document = nullptr;
  xmlDocPtr _proprietaryDocument = nullptr;
  xmlNodePtr _proprietaryNode = nullptr;
  std::uint64_t _errorCount = 0;
  std::uint64_t _warningCount = 0;
  std::uint64_t _rootLine = 0;
  std::int32_t _lineOffset = 0;
  std::uint64_t _cycleThreshold = 5242880;
  bool _validationEnabled = true;
  bool _needsProprietaryText = false;
  bool _errorsAreFatal = true;
  bool _wrapIncludeComments = false;
  zarn_config_data* _data;
  std::vector<legacy_sizing> _legacyTopicSizing;
  std::vector<legacy_sizing> _legacyViewSizing;
  zarn_config::regex_topic_table _regexTopicTable;
  config_line_locations _lineLocations;
  std::set<zarn_string> _deferredErrors;

 private:
  // One reading pass: parses the text into _document, checks its size, notes the root element's line,
  // prints the document back into the text. True when it expanded an include element.
  bool _parseAndExpand(zarn_string& text);
  void _noteRootLine();
  void _readIncludeCommentDefault();
  // Inserts one include file's elements before `include` and its line texts at `position`, which moves past
  // them; false after reporting a file that cannot be read or parsed.
  bool _insertIncludeFile(xmlNodePtr include, const zarn_string& file, const zarn_string& fileName,
                          std::size_t& position);
  // True, after reporting it, when `fileName` is `includingFile` or a file that included it.
  bool _includesItself(const zarn_string& includingFile, const zarn_string& fileName);
  // The text passed the cycle threshold, or an include cycle was found: reported once, and no include is
  // expanded afterwards.
  void _reportCycleThreshold();
  // Fills _data from _document (the document extraction).
  void _extract();
  // The extraction's pass over the transports: one replication transport, whose entitlement (or, without
  // one, the top-level entitlement) serves the replication names, and every distinct spool path checked.
  void _checkTransports(const zarn_config::zarn_config_node& root);
  // The websocket transport that Admin's SQLTransport names gives the administrative SQL access its scheme
  // and, unless configured, its address.
  void _completeAdminSQLTransport();
  // Archiving actions need a writable journal archive directory.
  void _checkArchiveDirectory();
  void _reportLegacySizing();
  void _makeTrimmedText();
  // The configuration as replication peers receive it, with its ZARNProprietary element completed and module
  // options and private keys masked; only when the configuration replicates.
  void _makeProprietaryText();
  void _freeDocuments();

  const text_origin _origin;
  bool _thresholdExceeded = false;
  // Which file's Include element brought each included file in, by the names of the line texts.
  std::map<zarn_string, zarn_string> _includedBy;
};

// "line <n>", or "this configuration" for line 0: a location without the file's line texts.
zarn_string plainLocation(std::uint64_t line);

// A new implementation object over `data` with `text` read into it; destroyConfig frees it (null: nothing).
_zarn_config_impl* createConfig(zarn_config_data* data, const zarn_string& text);
void destroyConfig(_zarn_config_impl* config);

// Ends start-up after a configuration error: flushes and stops the logger and exits with status 1 without
// running destructors or exit handlers.
[[noreturn]] void endStartup();

}  // namespace zarn::_zarn_config_detail
