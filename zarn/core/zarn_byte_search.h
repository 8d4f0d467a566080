#pragma once

#include <cstddef>
#include <cstdint>

// Two vectorised memchr equivalents: each answers the index of the first of the `length` bytes at `data`
// that equals `byte`, or kNotFound. Both read whole 16-byte-aligned blocks only, so they may read up to 15
// bytes on either side of the range, but never a page that the range does not touch: an aligned block never
// crosses a page. Pure and thread-safe.
namespace zarn::byte_search {

inline constexpr std::size_t kNotFound = ~std::size_t{0};

// The form both variants share.
using search_function = std::size_t (*)(const void* data, std::size_t length, std::uint8_t byte);

// Variant 0: the SSE4.2 explicit-length string compare in equal-any mode, one block per step. Only where
// sse42Usable() is true.
__attribute__((target("sse4.2"))) std::size_t findSse42(const void* data, std::size_t length, std::uint8_t byte);

// Variant 1: SSE2 byte-equality compares, which every x86-64 processor has.
std::size_t findSse2(const void* data, std::size_t length, std::uint8_t byte);

// Whether findSse42 may run here: false in the compatibility build, otherwise the processor's SSE4.2 flag
// as bex::system::init recorded it.
bool sse42Usable();

}  // namespace zarn::byte_search
