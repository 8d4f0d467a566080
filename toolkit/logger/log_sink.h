#pragma once

#include <cstddef>

#include "toolkit/errors/error_id.h"

namespace bex {

// Receives every record handed to the logger, in place of the queue and the
// targets, while it is installed with bex::zarn_logger::setTestSink. Tests
// install one to assert on logged messages. `write` runs synchronously on
// the thread that logs; it must not log itself.
class log_sink {
 public:
  virtual ~log_sink() = default;

  // `text` is the record's text as built by the call site (normally ending
  // in a line feed), without the line's timestamp and header.
  virtual void write(const error_id& id, const char* text, std::size_t length) = 0;
};

}  // namespace bex
