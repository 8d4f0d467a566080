#pragma once

#include <x86intrin.h>

#include <cstdint>

namespace bex::system::tsc {

// The processor's time-stamp counter, read with the serialising RDTSCP so that earlier instructions
// complete before the reading. No system call; convert with bex::system::time's tick multipliers.
inline std::uint64_t read() noexcept {
  unsigned int processor;
  return __rdtscp(&processor);
}

}  // namespace bex::system::tsc
