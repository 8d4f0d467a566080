#pragma once

#include <cstdint>

// What the kernel's futex call supports, probed by bex::system::init. Written only during start-up.
namespace bex::system::futex {

// FUTEX_PRIVATE_FLAG (128) when private futexes are supported, else 0: every futex call of the server
// adds it to its operation.
extern std::uint32_t g_private_bits;

namespace _futex_detail {
extern bool g_isPrivateSupported;
extern bool g_isBitsetSupported;
}  // namespace _futex_detail

inline bool isPrivateSupported() noexcept { return _futex_detail::g_isPrivateSupported; }
// Kernel 2.6.25 or later.
inline bool isBitsetSupported() noexcept { return _futex_detail::g_isBitsetSupported; }

}  // namespace bex::system::futex
