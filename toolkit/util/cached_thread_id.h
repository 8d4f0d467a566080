#pragma once

#include <sys/types.h>

namespace bex {

// The calling thread's kernel thread id, asked of the kernel once per thread and kept in a thread-local
// word: hot paths that stamp their owner (the monitored lock) then pay no system call. A child process
// made by fork asks again.
pid_t cachedThreadId() noexcept;

}  // namespace bex
