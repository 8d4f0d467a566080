#pragma once

// The tiny-host rule shared by every spin loop of the server.
//
// A host is tiny when the process may run on fewer than two processors: spinning there only delays the
// thread that would release the waiter, so spin loops yield the processor instead of pausing.
// `isTiny` is written by `init()` during start-up, before threads exist, and read without
// synchronisation on every spin step afterwards.

namespace bex::system::host {

extern bool isTiny;

// Sets `isTiny` when the scheduler affinity allows fewer than two processors; never clears it.
void init() noexcept;

}  // namespace bex::system::host
