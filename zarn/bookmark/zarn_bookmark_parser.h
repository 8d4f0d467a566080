#pragma once

#include "toolkit/util/zarn_string.h"

namespace zarn {

// Reads the bookmark expressions of subscriptions and queue recovery points: one bookmark or a range.
class zarn_bookmark_parser {
 public:
  // Whether `text` parses as a bookmark expression whose every bookmark is valid.
  static bool isValid(const zarn_string& text);
};

}  // namespace zarn
