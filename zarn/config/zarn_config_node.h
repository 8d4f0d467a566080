#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/util/adaptive_mutex.h"
#include "zarn/config/value_map.h"

namespace zarn::zarn_config {

// The base of every configuration element: the element's simple children in a value map, its tag name and
// line, and whether it was configured at all. A node built from an element registers itself in a
// process-wide registry until it is destroyed, so that the extraction can report, at its end, children
// that no reader asked for. Elements are plain values, copied into vectors and into the configuration data.
class zarn_config_node {
 public:
  // An empty node: not present, not registered.
  zarn_config_node() = default;
  // Built from `node` (comments before it are stepped over); children whose names repeat warn unless the
  // name is one of `repeatableNames` or matches one that is a regular expression. "Include" always repeats.
  explicit zarn_config_node(xmlNodePtr node, std::vector<zarn_string> repeatableNames = {});
  // A built-in element with no XML element behind it: named `elementName`, line 0, present and registered.
  zarn_config_node(const zarn_string& elementName, std::vector<zarn_string> repeatableNames);
  // A copy registers itself when present; the XML node is not copied.
  zarn_config_node(const zarn_config_node& other);
  zarn_config_node& operator=(const zarn_config_node& other);
  ~zarn_config_node();

  // The checks of element constructors. Their errors read "<element>.<key> on <location> ..." with the
  // location of the value's line. All but checkFilter, parseTopicField and the missing-element errors run
  // only while validation is enabled.

  // An error unless the value's text is exactly one of `allowed`.
  void checkOneOf(const zarn_string& key, const zarn_config_string& value,
                  const std::vector<zarn_string>& allowed) const;
  // An error for each comma-separated piece of the value (untrimmed, empty pieces included) that is not one of
  // `allowed`.
  void checkOneOrMoreOf(const zarn_string& key, const zarn_config_string& value,
                        const std::vector<zarn_string>& allowed) const;
  // An error for each pair of values with equal texts.
  void checkUnique(const zarn_string& key, const std::vector<zarn_config_string>& values) const;
  // An error when the set value, parsed as a projection, has an OF PREVIOUS clause; a HINT clause.
  void checkNoOfPrevious(const zarn_string& key, const zarn_config_string& value) const;
  void checkNoHint(const zarn_string& key, const zarn_config_string& value) const;
  // An error naming `kind` ("Preprocessing", "Enrichment", "priority") when the set value does not compile as
  // a projection.
  void checkExpression(const zarn_string& kind, const zarn_config_string& value) const;
  // An error when the set value is not a valid, deterministic filter.
  void checkFilter(const zarn_config_string& value) const;
  // An error for each set value that is empty or does not begin with '/'.
  void checkXPaths(const std::vector<zarn_config_string>& values) const;
  // Splits a topic-and-field reference ("[type].topic./field", "topic./field", "topic.[/field]"), appends
  // (message type, topic) to `out` (the message type defaults to `defaultMessageType`) and reports a missing
  // topic or a field that is not an XPath against `elementName`.`childName` at `line`.
  static void parseTopicField(const zarn_string& text, const zarn_string& elementName, const zarn_string& childName,
                              std::int32_t line, const zarn_string& defaultMessageType,
                              std::vector<std::pair<zarn_string, zarn_string>>& out);
  // The check of every topic-like element's topic names, when the value is set: an error for an empty name
  // or the configuration SOW topic's name, a warning for a name ending in "/*".
  void checkTopicName(const zarn_config_string& value) const;
  // An error listing the known message types when the value names none of them.
  void checkMessageType(const zarn_config_string& value) const;
  // Makes the set value an absolute directory path (time patterns expanded, trailing '/' removed, then its
  // canonical form) and creates the directory; an error when it cannot be created.
  void createPath(zarn_config_string& value) const;
  // The same for a file path: the value keeps its trailing '/', and the file's directory is created.
  void createParentPath(zarn_config_string& value) const;
  // An error when the nearest existing directory above the set file path is not writable and searchable.
  void checkPathPermissions(const zarn_config_string& value) const;
  // "<element> on <location> needs to specify a <child>." when the child is not present; the same when the
  // list of its values is empty.
  void missingElementError(const zarn_string& childName, bool present) const;
  template <class List>
  void missingElementsError(const zarn_string& childName, const List& values) const {
    missingElementError(childName, !values.empty());
  }

  // The unrecognised-child report over every registered node: a child that no reader consulted and that is
  // close to a name a reader asked for and missed gets "<child> on <location> is unrecognized (did you
  // mean '<name>'?)". Skipped while validation is disabled.
  static void reportUnrecognizedChildren();
  // The count of registered nodes.
  static std::size_t registeredCount();

  value_map values;
  zarn_string name;
  std::uint64_t line = 0;
  bool present = false;
  std::vector<zarn_string> repeatableNames;
  // The element this node was built from; valid only while its document lives.
  xmlNodePtr xmlNode = nullptr;

 protected:
  // "<element>.<key> on <location of line>", the start of most check messages.
  zarn_string _messagePrefix(const zarn_string& key, std::int32_t line) const;

 private:
  // Creates `directory` for a path value, reporting a failure, then gives the value its canonical form when
  // the path resolves.
  void _createDirectory(zarn_config_string& value, const zarn_string& directory) const;
  bool _isRepeatable(const zarn_string& childName) const;
  void _register();
  void _deregister();

  static std::vector<zarn_config_node*> config_nodes;
  static bex::adaptive_mutex config_nodes_lock;
};

// The Levenshtein distance of two texts, bytes compared exactly.
std::uint32_t edit_distance(const zarn_string& a, const zarn_string& b);

}  // namespace zarn::zarn_config
