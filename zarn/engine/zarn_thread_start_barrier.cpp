#include "zarn/engine/zarn_thread_start_barrier.h"

#include <time.h>

#include "toolkit/errors/errors.h"
#include "toolkit/logger/zarn_logger.h"
#include "toolkit/util/system/pause.h"

namespace zarn {

void zarn_thread_start_barrier::_startFailed(const char* text) {
  bex::zarn_logger::abort(bex::errors::E000053(zarn_string(text)));
}

void zarn_thread_start_barrier::_arriveAndWait() {
  _arrived.fetch_add(1);
  _event.notifyAll();
  // The sleeps only bound each wait: every arrival wakes all sleepers, who then check the count again.
  unsigned expected = _event.expected();
  while (_arrived.load() != _expected.load()) {
    const timespec oneSecond{1, 0};
    _event._wait(expected, &oneSecond);
  }
  _passed.fetch_add(1);
}

void zarn_thread_start_barrier::wait() { _arriveAndWait(); }

void zarn_thread_start_barrier::waitForThreads() {
  _expected.store(_started.load() + 1);
  _arriveAndWait();
  // Everyone is released; the barrier may go once the last of them has stopped touching it.
  while (_passed.load() < _expected.load()) bex::system::soft_pause();
}

}  // namespace zarn
