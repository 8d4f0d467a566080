#include "zarn/config/config_line_locations.h"

#include <algorithm>
#include <iterator>

#include "toolkit/util/string_utils.h"

namespace zarn::_zarn_config_detail {

namespace {

zarn_string lineText(const zarn_string& name, std::size_t line) {
  char digits[24];
  const std::size_t length = bex::string_utils::convertInt(digits, line);
  return name + " line " + zarn_string(digits, length);
}

}  // namespace

std::size_t countLineFeeds(const char* begin, const char* end) {
  return static_cast<std::size_t>(std::count(begin, end, '\n'));
}

void config_line_locations::appendFile(const zarn_string& name, const zarn_string& text) {
  std::size_t lines = countLineFeeds(text.begin(), text.end());
  if (lines == 0) return;
  if (text.back() != '\n') ++lines;
  insertFile(_texts.size(), name, lines);
}

void config_line_locations::insertFile(std::size_t position, const zarn_string& name, std::size_t count) {
  const auto before = _iteratorAt(position);
  for (std::size_t line = 1; line <= count; ++line) _texts.insert(before, lineText(name, line));
}

void config_line_locations::expandAt(std::size_t position, std::size_t count) {
  const auto found = _iteratorAt(position);
  if (found == _texts.end()) return;
  const zarn_string expanded = "environment variable expansion at " + *found;
  const auto next = _texts.erase(found);
  _texts.insert(next, count, expanded);
}

zarn_string config_line_locations::at(std::size_t position) const {
  const auto found = _iteratorAt(position);
  return found == _texts.end() ? zarn_string() : *found;
}

std::list<zarn_string>::const_iterator config_line_locations::_iteratorAt(std::size_t position) const {
  if (position >= _texts.size()) return _texts.end();
  return std::next(_texts.begin(), static_cast<std::ptrdiff_t>(position));
}

}  // namespace zarn::_zarn_config_detail
