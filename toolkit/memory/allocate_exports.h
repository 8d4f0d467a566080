#pragma once

#include <cstddef>

// The toolkit's heap functions under plain symbol names, exported by the server so that plug-ins can
// allocate memory the server frees (the texts transport modules return) and free what it allocated.
// They behave as bex::allocate, bex::callocate, bex::reallocate and bex::deallocate: never null, an
// exhausted heap ends the process.
extern "C" {

__attribute__((visibility("default"))) void* bex_allocate(std::size_t byteCount);
__attribute__((visibility("default"))) void* bex_callocate(std::size_t byteCount);
__attribute__((visibility("default"))) void* bex_reallocate(void* address, std::size_t byteCount);
__attribute__((visibility("default"))) void bex_deallocate(void* address);
}
