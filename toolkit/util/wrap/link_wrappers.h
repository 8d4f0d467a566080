#pragma once

// Link-time wrappers of system library calls.
//
// Every object of the server and its plug-ins is linked with `--wrap=<name>` for the seven names below
// (cmake/link_wrappers.cmake), so each call of `log`, `pow`, `clock_gettime`, `memcpy`, `glob`,
// `sync_file_range` and `fcntl64` lands here instead. The wrappers bind the library function by name on
// first use, taking whatever default version the running library offers, so the program carries no
// versioned reference to them. The server exports the wrappers and resolvers for its plug-ins.
//
// After the first call a wrapped call costs one indirect jump. Any thread may call any of them at any
// time, static initialisation included.

#include <glob.h>
#include <stddef.h>
#include <sys/types.h>
#include <time.h>

extern "C" {

double __wrap_log(double x);
double __wrap_pow(double x, double y);
int __wrap_clock_gettime(clockid_t clock, struct timespec* time);
void* __wrap_memcpy(void* destination, const void* source, size_t n);
int __wrap_glob(const char* pattern, int flags, int (*onError)(const char* path, int error), glob_t* result);
// Every argument reaches the library function unchanged; the command is not interpreted.
int __wrap_fcntl64(int fd, int command, ...);
// Issues the system call directly; -1 with errno set on failure.
int __wrap_sync_file_range(int fd, off64_t offset, off64_t byteCount, unsigned int flags);

// Resolvers: each binds its wrapper's slot on the first call, then completes that call.
double zarn_setup_log(double x);
double zarn_setup_pow(double x, double y);
int zarn_setup_clock_gettime(clockid_t clock, struct timespec* time);
void* zarn_setup_memcpy(void* destination, const void* source, size_t n);
int zarn_setup_glob(const char* pattern, int flags, int (*onError)(const char* path, int error), glob_t* result);
int zarn_setup_fcntl64(int fd, int command, ...);
}

namespace bex::link_wrappers {

using symbol_lookup = void* (*)(const char* name);

// The function that the fcntl wrapper binds: "fcntl64", or "fcntl" on a library without it; null
// when `lookup` finds neither.
void* findFcntl(symbol_lookup lookup) noexcept;

}  // namespace bex::link_wrappers
