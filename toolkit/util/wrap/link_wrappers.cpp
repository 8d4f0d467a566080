#include "toolkit/util/wrap/link_wrappers.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using log_fn = double (*)(double);
using pow_fn = double (*)(double, double);
using clock_gettime_fn = int (*)(clockid_t, struct timespec*);
using memcpy_fn = void* (*)(void*, const void*, size_t);
using glob_fn = int (*)(const char*, int, int (*)(const char*, int), glob_t*);
using fcntl_fn = int (*)(int, int, ...);

// Constant-initialised, so a wrapper called during static initialisation already finds its resolver.
std::atomic<log_fn> g_log{zarn_setup_log};
std::atomic<pow_fn> g_pow{zarn_setup_pow};
std::atomic<clock_gettime_fn> g_clockGettime{zarn_setup_clock_gettime};
std::atomic<memcpy_fn> g_memcpy{zarn_setup_memcpy};
std::atomic<glob_fn> g_glob{zarn_setup_glob};
std::atomic<fcntl_fn> g_fcntl{zarn_setup_fcntl64};

void* lookupDefault(const char* name) noexcept { return ::dlsym(RTLD_DEFAULT, name); }

// Nothing can stand in for a missing system function, and the logger itself copies memory through
// these wrappers, so the report is written straight to standard error.
[[noreturn]] void unresolved(const char* name) noexcept {
  static const char kPrefix[] = "FATAL: link wrapper cannot bind system function '";
  static const char kSuffix[] = "'\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, kPrefix, sizeof kPrefix - 1);
  ignored = ::write(STDERR_FILENO, name, std::strlen(name));
  ignored = ::write(STDERR_FILENO, kSuffix, sizeof kSuffix - 1);
  std::abort();
}

// Several threads may bind at once; each stores the same address, which is harmless.
template <typename Fn>
Fn bind(std::atomic<Fn>& slot, void* address, const char* name) noexcept {
  if (address == nullptr) {
    unresolved(name);
  }
  auto fn = reinterpret_cast<Fn>(address);
  slot.store(fn, std::memory_order_release);
  return fn;
}

// The third argument of fcntl is an int, a pointer or absent; a machine word carries any of them.
void* thirdArgument(va_list arguments) noexcept { return va_arg(arguments, void*); }

}  // namespace

namespace bex::link_wrappers {

void* findFcntl(symbol_lookup lookup) noexcept {
  void* address = lookup("fcntl64");
  return address != nullptr ? address : lookup("fcntl");
}

}  // namespace bex::link_wrappers

extern "C" {

double __wrap_log(double x) { return g_log.load(std::memory_order_acquire)(x); }
double zarn_setup_log(double x) { return bind(g_log, lookupDefault("log"), "log")(x); }

double __wrap_pow(double x, double y) { return g_pow.load(std::memory_order_acquire)(x, y); }
double zarn_setup_pow(double x, double y) { return bind(g_pow, lookupDefault("pow"), "pow")(x, y); }

int __wrap_clock_gettime(clockid_t clock, struct timespec* time) {
  return g_clockGettime.load(std::memory_order_acquire)(clock, time);
}
int zarn_setup_clock_gettime(clockid_t clock, struct timespec* time) {
  return bind(g_clockGettime, lookupDefault("clock_gettime"), "clock_gettime")(clock, time);
}

void* __wrap_memcpy(void* destination, const void* source, size_t n) {
  return g_memcpy.load(std::memory_order_acquire)(destination, source, n);
}
void* zarn_setup_memcpy(void* destination, const void* source, size_t n) {
  return bind(g_memcpy, lookupDefault("memcpy"), "memcpy")(destination, source, n);
}

int __wrap_glob(const char* pattern, int flags, int (*onError)(const char*, int), glob_t* result) {
  return g_glob.load(std::memory_order_acquire)(pattern, flags, onError, result);
}
int zarn_setup_glob(const char* pattern, int flags, int (*onError)(const char*, int), glob_t* result) {
  return bind(g_glob, lookupDefault("glob"), "glob")(pattern, flags, onError, result);
}

int __wrap_fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = thirdArgument(arguments);
  va_end(arguments);
  return g_fcntl.load(std::memory_order_acquire)(fd, command, argument);
}
int zarn_setup_fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = thirdArgument(arguments);
  va_end(arguments);
  return bind(g_fcntl, bex::link_wrappers::findFcntl(lookupDefault), "fcntl64")(fd, command, argument);
}

int __wrap_sync_file_range(int fd, off64_t offset, off64_t byteCount, unsigned int flags) {
  return static_cast<int>(::syscall(SYS_sync_file_range, fd, offset, byteCount, flags));
}

}  // extern "C"
