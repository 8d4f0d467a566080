#pragma once

// Where the arrays of `bex::worklist` live: blocks below 64 KiB come from the toolkit heap, larger ones are
// anonymous mappings of whole pages. The kind is decided from the byte size alone, both when an array is
// obtained and when it is given back, so callers pass the same size to both.

namespace bex::worklist_storage {

inline constexpr unsigned long kMappingThreshold = 65536;

inline constexpr bool isMapped(unsigned long byteCount) noexcept { return byteCount >= kMappingThreshold; }

// Memory for byteCount bytes (not zeroed on the heap; mappings are zero). Never returns null: a heap that
// cannot supply the block ends the process with "allocate failed: out of memory", and the mapping routine
// ends it when it cannot map.
void* obtain(unsigned long byteCount);

// Returns an array obtained with the same byteCount.
void giveBack(void* array, unsigned long byteCount) noexcept;

// Bytes actually held for an array of byteCount bytes: mappings are counted in whole pages.
unsigned long footprint(unsigned long byteCount) noexcept;

}  // namespace bex::worklist_storage
