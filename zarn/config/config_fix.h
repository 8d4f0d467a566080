#pragma once

#include <libxml/tree.h>

#include "zarn/config/zarn_config_node.h"

namespace zarn::zarn_config {

// The obsolete global FIX section. Its separators now belong on the fix message types; the section is
// still read, so that the error it draws can show the user's own separators in the form to move them to.
class tFIX : public zarn_config_node {
 public:
  tFIX() = default;
  explicit tFIX(xmlNodePtr node);

  // Separator byte codes.
  zarn_config_unsigned FieldSeparator;
  zarn_config_unsigned HeaderSeparator;
  zarn_config_unsigned MessageSeparator;

 private:
  void _readSeparator(const zarn_string& key, zarn_config_unsigned& member, const zarn_string& defaultText);
  void _reportObsoleteSection() const;
};

}  // namespace zarn::zarn_config
