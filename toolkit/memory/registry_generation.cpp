#include "toolkit/memory/registry_generation.h"

#include <atomic>

namespace bex::memory {

namespace {

constinit std::atomic<std::uint64_t> g_lastGeneration{0};

}  // namespace

std::uint64_t nextRegistryGeneration() noexcept { return g_lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace bex::memory
