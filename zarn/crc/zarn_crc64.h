#pragma once

#include <array>
#include <cstdint>

#include "toolkit/util/crc/reflected_crc64_tables.h"

// The name hash: reflected CRC-64 with the Jones polynomial over the raw register, the 64-bit hash of
// topic names, SOW keys, client and queue names and the other names of the server. Nothing is inverted:
// the caller's value is the starting register (most callers start at 0xFFFFFFFFFFFFFFFF) and the result is
// the final register, so a hash continues by passing the previous result.
//
// Not interchangeable with the field-path hash _crc64_util::crc64 (toolkit/util/crc/crc64.h).
// All tables are compile-time constants and the functions are pure and thread-safe.
namespace zarn::crc {

// Start-up step of the engine and the tools, kept so they need no special case: checks that the slicing
// tables hold what their derivation from jones_crc64 gives and ends the process if not. Idempotent.
void init();
void init_crc64();

// The register after `length` bytes, started at `crc`.
std::uint64_t crc64(const void* data, std::uint64_t length, std::uint64_t crc);

// Continues the register held by `crc` over the bytes.
void crc64_R(const void* data, std::uint64_t length, std::uint64_t& crc);

namespace _crc64_detail {

inline constexpr std::uint64_t kReflectedJonesPolynomial = 0x95AC9329AC4BC9B5ull;

}  // namespace _crc64_detail

// The byte table: entry i is the register after the byte i started at 0. Callers advance a running hash
// by one byte b as reg = (reg >> 8) ^ jones_crc64[(reg ^ b) & 0xFF]. Usable at any time.
template <unsigned Instance>
struct crc_tables {
  static constexpr std::array<std::uint64_t, 256> jones_crc64 =
      bex::crc::makeReflectedCrc64Tables<1>(_crc64_detail::kReflectedJonesPolynomial)[0];
};

static_assert(crc_tables<0u>::jones_crc64[1] == 0x7AD870C830358979ull);
static_assert(crc_tables<0u>::jones_crc64[128] == 0x95AC9329AC4BC9B5ull);

}  // namespace zarn::crc
