#pragma once

#include <cstddef>

namespace bex {

// Memory of log message buffers (bex::log_stream_buffer). Any thread may
// allocate, and a block may be given back on another thread than the one that
// took it. None of the calls returns null: running out of memory ends the
// process through the logger's fatal path.
class log_stream_allocator {
public:
    // A block of at least `bytes` bytes.
    static void* allocate(std::size_t bytes);

    // A block of at least `bytes` bytes holding the old block's contents (up
    // to the smaller size); `block` is given up. A null `block` allocates.
    static void* reallocate(void* block, std::size_t bytes);

    // Gives a block back; null does nothing.
    static void deallocate(void* block);
};

}  // namespace bex
