#pragma once

#include <cstddef>
#include <list>

#include "toolkit/util/zarn_string.h"

namespace zarn::_zarn_config_detail {

// One location text per line of the configuration text being read ("config.xml line 7",
// "sub/topics.xml line 3", "environment variable expansion at config.xml line 9"), kept in step with the
// text as environment values and include files are spliced into it.
class config_line_locations {
 public:
  bool empty() const { return _texts.empty(); }
  std::size_t size() const { return _texts.size(); }

  // Appends "<name> line 1" ... for each line of `text`: the count of line feeds, plus one when the text
  // does not end with one. A text without any line feed adds nothing.
  void appendFile(const zarn_string& name, const zarn_string& text);
  // Inserts "<name> line 1" ... "<name> line <count>" before the text at `position` (at the end when there
  // is no such position).
  void insertFile(std::size_t position, const zarn_string& name, std::size_t count);
  // Replaces the text L at `position` by `count` copies of "environment variable expansion at " L.
  void expandAt(std::size_t position, std::size_t count);
  // The text at `position`; empty outside the list.
  zarn_string at(std::size_t position) const;

 private:
  std::list<zarn_string>::const_iterator _iteratorAt(std::size_t position) const;

  std::list<zarn_string> _texts;
};

// The count of line feeds in [begin, end).
std::size_t countLineFeeds(const char* begin, const char* end);

}  // namespace zarn::_zarn_config_detail
