#include "zarn/bookmark/zarn_bookmark_parser.h"

namespace zarn {

bool zarn_bookmark_parser::isValid(const zarn_string&) {
  // STAND-IN: the bookmark component parses the expression and checks each bookmark; until it exists no text
  // is accepted as a bookmark.
  return false;
}

}  // namespace zarn
