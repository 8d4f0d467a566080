#pragma once

// Memory of the single-threaded hash tables (`hash_map`, `hash_set` and the large form of the hybrid
// containers): zero-based layouts in one block of the toolkit's 128-byte aligned heap, sized in whole
// pages. Out of memory ends the process with "allocate failed: out of memory"; callers never see null.

namespace bex::base::hash_table_memory {

// A block of at least byteCount bytes whose address is a multiple of 128.
void* allocate(unsigned long byteCount);

// Gives back a block from `allocate`; null does nothing.
void deallocate(void* block) noexcept;

// byteCount rounded up to a whole number of pages.
unsigned long pageRound(unsigned long byteCount) noexcept;

// Ends the process: a table rebuilt or copied into a new table of the same or a larger size found no room
// for an entry, which its geometry rules out.
[[noreturn]] void brokenInvariant(const char* what) noexcept;

// A heap block from the toolkit heap, for the small tables of the hybrid containers.
void* allocateSmall(unsigned long byteCount);
void deallocateSmall(void* block) noexcept;

}  // namespace bex::base::hash_table_memory
