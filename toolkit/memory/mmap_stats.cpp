#include "toolkit/memory/mmap_stats.h"

namespace bex::_mmap_detail {

std::atomic<std::uint64_t> g_mappedCount{0};
std::atomic<std::uint64_t> g_unmappedCount{0};
std::atomic<std::uint64_t> g_mappedByteCount{0};
std::atomic<std::uint64_t> g_unmappedByteCount{0};

}  // namespace bex::_mmap_detail
