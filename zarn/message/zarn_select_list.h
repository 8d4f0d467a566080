#pragma once

#include <cstdint>

#include "toolkit/util/atomic/atomic.h"
#include "toolkit/util/intrusive_pointer.h"
#include "toolkit/util/zarn_string.h"

namespace zarn {

// The fields a subscriber asked for: entries "+" or "-" followed by a field path, separated by commas.
// Shared between a command's options and the subscriptions built from them, so it is reference-counted.
class zarn_select_list {
 public:
  bex::atomic<std::uint64_t> _refs;

  // Keeps `text` (shared) as the list's text and rebuilds the fields from it; true when all of it was
  // accepted.
  bool parse(const zarn_string& text);
  // The text last given to parse.
  const zarn_string& text() const noexcept { return _text; }

 private:
  zarn_string _text;
};

using zarn_select_list_pointer = bex::intrusive_pointer<zarn_select_list>;

}  // namespace zarn
