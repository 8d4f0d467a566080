#pragma once

#include <libxml/tree.h>

#include <cstdint>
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
  // A copy registers itself when present; the XML node is not copied.
  zarn_config_node(const zarn_config_node& other);
  zarn_config_node& operator=(const zarn_config_node& other);
  ~zarn_config_node();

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

 private:
  bool _isRepeatable(const zarn_string& childName) const;
  void _register();
  void _deregister();

  static std::vector<zarn_config_node*> config_nodes;
  static bex::adaptive_mutex config_nodes_lock;
};

// The Levenshtein distance of two texts, bytes compared exactly.
std::uint32_t edit_distance(const zarn_string& a, const zarn_string& b);

}  // namespace zarn::zarn_config
