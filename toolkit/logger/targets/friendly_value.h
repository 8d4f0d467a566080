#pragma once

#include <utility>

#include "toolkit/util/zarn_string.h"

namespace bex {

// The value of one entry of an options map (a logging target's settings, a
// module's options): the option's text exactly as configured. Readers that
// want a number or a flag parse the text themselves.
class friendly_value {
 public:
  friendly_value() = default;
  friendly_value(zarn::zarn_string text) : _text(std::move(text)) {}
  friendly_value(const char* text) : _text(text) {}

  const zarn::zarn_string& text() const { return _text; }

 private:
  zarn::zarn_string _text;
};

}  // namespace bex
