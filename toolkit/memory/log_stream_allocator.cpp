#include "toolkit/memory/log_stream_allocator.h"

#include <cstdlib>

#include "toolkit/logger/fatal_exit.h"

namespace bex {

namespace {

// A log buffer that cannot be had leaves no memory to build a record, so the
// fatal notice goes straight to standard error.
[[noreturn]] void outOfMemory() {
    _zarn_logger_detail::abortWithoutRecord("allocate failed: out of memory");
}

}  // namespace

void* log_stream_allocator::allocate(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) outOfMemory();
    return block;
}

void* log_stream_allocator::reallocate(void* block, std::size_t bytes) {
    void* grown = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (grown == nullptr) outOfMemory();
    return grown;
}

void log_stream_allocator::deallocate(void* block) {
    std::free(block);
}

}  // namespace bex
