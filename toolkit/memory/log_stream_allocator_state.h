#pragma once

#include "toolkit/memory/log_stream_allocator_impl.h"
#include "toolkit/memory/log_stream_allocator_traits.h"

// Read access to the state of bex::log_stream_allocator, for its tests and diagnostics.
namespace bex::_log_stream_allocator_detail {

// The implementation object between `init` and `terminate`; null outside them.
log_stream_allocator_impl* currentImpl() noexcept;

// The calling thread's allocator in the current implementation object, or null; creates none.
thread_allocator* callingThreadAllocator() noexcept;

}  // namespace bex::_log_stream_allocator_detail
