#pragma once

#include <cstdint>

#include "toolkit/util/crc/crc_target.h"

// CRC-32C (Castagnoli, reflected) on the processor's CRC32 instruction, with carry-less multiplication to
// join three interleaved streams on long inputs. This is the checksum of every record the server persists.
//
// Every operation reads the caller's register, advances it over the bytes in memory order and writes it
// back. Nothing is inverted on entry or exit: each record format picks its start value (0xFFFFFFFF or 0)
// and stores the register as it ends. Values are bit-identical to zarn::crc_nosse42, so files written by
// either build are read by the other.
//
// Only for processors with SSE4.2 and PCLMULQDQ; elsewhere the program entry runs the compatibility build
// instead (zarn_compatibility_mode). Callers include zarn/crc/zarn_crc.h, which picks the variant of the build.
// The operations are pure and thread-safe. `length` bytes of the sources must be readable and of `dst`
// writable; sources and destinations must not overlap.
namespace zarn::crc_sse42 {

// The general entry.
BEX_TARGET_SSE42_PCLMUL void crc32(const void* data, std::uint32_t length, std::uint32_t& crc);

// Advances `crc` and `crc2` over the same bytes in one pass.
BEX_TARGET_SSE42_PCLMUL void crc32(const void* data, std::uint32_t length, std::uint32_t& crc, std::uint32_t& crc2);

// Fixed-length forms, fully unrolled for the record headers.
BEX_TARGET_SSE42_PCLMUL void crc32_32(const void* data, std::uint32_t& crc);
// Bytes 4 to 63 of a 64-byte record header: one 4-byte step, then seven 8-byte steps.
BEX_TARGET_SSE42_PCLMUL void crc32_60(const void* data, std::uint32_t& crc);
BEX_TARGET_SSE42_PCLMUL void crc32_96(const void* data, std::uint32_t& crc);

// Copies `length` bytes from `src` to `dst` and advances the register over them in the same pass.
BEX_TARGET_SSE42_PCLMUL void crc32_and_copy(void* dst, const void* src, std::uint32_t length, std::uint32_t& crc);

// Copy and checksum of bytes 4 to 119 of a 120-byte record header.
BEX_TARGET_SSE42_PCLMUL void crc32_and_copy_116(void* dst, const void* src, std::uint32_t& crc);

}  // namespace zarn::crc_sse42

namespace zarn::_crc_sse4_detail {

// Long path of crc_sse42::crc32; `length` is at least 256.
BEX_TARGET_SSE42_PCLMUL void _crc32_3way(const void* data, std::uint32_t length, std::uint32_t& crc);

}  // namespace zarn::_crc_sse4_detail

namespace zarn::_crc_and_copy_sse4_detail {

// Long path of crc_sse42::crc32_and_copy; `length` is at least 255.
BEX_TARGET_SSE42_PCLMUL void _crc32_and_copy_3way(void* dst, const void* src, std::uint32_t length, std::uint32_t& crc);

// Copy tail below 64 bytes: whole 8-byte words, then 4-, 2- and 1-byte steps. Does nothing for a length of
// 64 or more.
BEX_TARGET_SSE42_PCLMUL void _crc32_and_copy_8_end(void* dst, const void* src, std::uint32_t length,
                                                   std::uint32_t& crc);

}  // namespace zarn::_crc_and_copy_sse4_detail
