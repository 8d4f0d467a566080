#pragma once

#include <cstdint>

namespace bex {

// Keeps PCRE2's compiler from running the calling thread out of stack. PCRE2 compiles nested groups by
// recursion, so a deeply nested pattern could overflow a small thread stack; installed as the compile
// recursion guard, `guardCallback` stops compiling once 32 KiB or less of the stack remain, and the guard
// remembers that it did.
//
// A guard belongs to one `pcre2_compile` call on one thread.
class pcre_stack_guard {
 public:
  // Stack that must stay free below the compiler's deepest frame.
  static constexpr std::uintptr_t kReservedByteCount = 32768;
  // Assumed below the current frame when the thread's stack bounds cannot be read.
  static constexpr std::uintptr_t kAssumedStackByteCount = 4194304;

  explicit pcre_stack_guard(std::uintptr_t stackLowAddress) noexcept : _stackLowAddress(stackLowAddress) {}

  // A guard over the calling thread's stack. The bounds are read once per thread and then remembered.
  static pcre_stack_guard forCallingThread() noexcept;

  // PCRE2's recursion guard: 0 to go on, -1 (and the guard marked exhausted) to stop compiling.
  // `guard` is the pcre_stack_guard itself.
  static int guardCallback(std::uint32_t depth, void* guard) noexcept;

  // False once the guard has stopped a compilation.
  bool hasRoom() const noexcept { return _hasRoom; }

 private:
  std::uintptr_t _stackLowAddress;
  bool _hasRoom = true;
};

}  // namespace bex
