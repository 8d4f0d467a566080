#pragma once

// The errors of the throwing text-to-number conversions (`bex::string_convert`): a text that is not a
// number (`parse_exception`) and a number too large for its type (`overflow_exception`). Each keeps its own
// type through `raise` and `clone`.

#include "toolkit/errors/exception.h"
#include "toolkit/util/zarn_string.h"

namespace bex::string_convert_detail {

class string_convert_exception : public bex::exception {
 public:
  explicit string_convert_exception(const zarn::zarn_string& message) noexcept : bex::exception(message) {}
  ~string_convert_exception() override;

  [[noreturn]] void raise() const override;
  string_convert_exception* clone() const override;
};

class parse_exception : public string_convert_exception {
 public:
  explicit parse_exception(const zarn::zarn_string& message) noexcept : string_convert_exception(message) {}
  ~parse_exception() override;

  [[noreturn]] void raise() const override;
  parse_exception* clone() const override;
};

class overflow_exception : public string_convert_exception {
 public:
  explicit overflow_exception(const zarn::zarn_string& message) noexcept : string_convert_exception(message) {}
  ~overflow_exception() override;

  [[noreturn]] void raise() const override;
  overflow_exception* clone() const override;
};

}  // namespace bex::string_convert_detail
