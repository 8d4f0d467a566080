#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace bex::testing {

// Sets the process's TZ for the life of the object and restores the previous setting after. POSIX zone
// texts ("UTC0", "IST-5:30", "BRT3") need no time-zone database.
class scoped_time_zone {
 public:
  explicit scoped_time_zone(const char* zone) {
    if (const char* previous = ::getenv("TZ")) _previous = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~scoped_time_zone() {
    if (_previous) {
      ::setenv("TZ", _previous->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  scoped_time_zone(const scoped_time_zone&) = delete;
  scoped_time_zone& operator=(const scoped_time_zone&) = delete;

 private:
  std::optional<std::string> _previous;
};

}  // namespace bex::testing
