#pragma once

#include <cstdint>

namespace zarn {

// The manager of client connection events.
class zarn_event_manager {
 public:
  zarn_event_manager() = delete;

  static void threadTerminate();
  static void startComplete();
};

}  // namespace zarn
