#include "toolkit/memory/allocate_exports.h"

#include "toolkit/memory/allocate.h"

extern "C" {

void* bex_allocate(std::size_t byteCount) { return bex::allocate(byteCount); }

void* bex_callocate(std::size_t byteCount) { return bex::callocate(byteCount); }

void* bex_reallocate(void* address, std::size_t byteCount) { return bex::reallocate(address, byteCount); }

void bex_deallocate(void* address) { bex::deallocate(address); }
}
