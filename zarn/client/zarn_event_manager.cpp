#include "zarn/client/zarn_event_manager.h"

namespace zarn {

void zarn_event_manager::threadTerminate() {
  // STAND-IN: releases the ending thread's event resources.
}

void zarn_event_manager::startComplete() {
  // STAND-IN: tells the event manager that start-up is complete.
}

}  // namespace zarn
