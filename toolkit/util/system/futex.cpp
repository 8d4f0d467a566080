#include "toolkit/util/system/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "toolkit/util/system/futex_support.h"

namespace bex::system::futex {

long kernel_futex::wait(std::atomic<std::uint32_t>* word, std::uint32_t value, const timespec* timeout) noexcept {
  return ::syscall(SYS_futex, word, FUTEX_WAIT | g_private_bits, value, timeout, nullptr, 0);
}

long kernel_futex::wake(std::atomic<std::uint32_t>* word, int count) noexcept {
  return ::syscall(SYS_futex, word, FUTEX_WAKE | g_private_bits, count, nullptr, nullptr, 0);
}

}  // namespace bex::system::futex
