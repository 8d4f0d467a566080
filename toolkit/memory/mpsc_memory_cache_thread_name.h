#pragma once

#include "toolkit/util/zarn_string.h"

// The name under which a memory cache records its owner thread for the statistics reports. The server
// registers its threads with the thread monitor, which lives above the toolkit; the server installs the
// monitor's lookup here at start-up. Until then, and after `install(nullptr)`, the name is the one the
// thread gave itself (pthread_setname_np), or empty.
namespace bex::memory::cache_thread_name {

using source_function = zarn::zarn_string (*)();

// The calling thread's name from the installed source.
zarn::zarn_string current();

// Makes `source` the lookup (null: the thread's own name) and returns the previous one.
source_function install(source_function source) noexcept;

}  // namespace bex::memory::cache_thread_name
