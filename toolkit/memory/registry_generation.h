#pragma once

#include <cstdint>

namespace bex::memory {

// A number no per-thread registry of the memory layer was given before in this process; the first is 1.
// A thread's record keeps the generation of the registry it speaks of, so after one registry is gone and
// another takes its place (even at the same address) the record reads as "nothing yet" instead of
// reaching freed memory; 0 in a record means "bound to no registry".
std::uint64_t nextRegistryGeneration() noexcept;

}  // namespace bex::memory
