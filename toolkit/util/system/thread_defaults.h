#pragma once

#include <cstdint>
#include <functional>

// Process-wide defaults of the toolkit's threads. The engine sets them during its initialisation,
// before it starts threads; threads only read them afterwards.
namespace bex::system::thread {

// Stores the default stack size of new threads (0: the system's default) and, where the system library
// offers pthread_setattr_default_np, makes it the default of every thread created from now on.
void defaultStackSize(std::uint64_t bytes);
std::uint64_t defaultStackSize() noexcept;

// Stores the function that every toolkit thread runs as it ends, replacing the one stored before.
void setThreadTerminateFunction(std::function<void()> fn);
// Runs the stored thread-terminate function, if one is stored.
void thread_terminate();

}  // namespace bex::system::thread
