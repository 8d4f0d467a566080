#ifndef ZARN_API_H
#define ZARN_API_H

/* The functions the server exports for plug-in modules. */

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the text compiles as a content filter (also for a length of 0); otherwise a negative code and the
   calling thread's last error says why. */
int zarn_validate_filter(const char* text, unsigned int length);
/* As zarn_validate_filter; a filter that compiles but is not deterministic gives -51. */
int zarn_validate_filter_deterministic(const char* text, unsigned int length);
/* 1, 0 or -1 as the server's version is above, equal to or below the dotted version text. */
int zarn_compare_version(const char* version);

/* Functions a module hands to the server to run once it has started, when it begins to shut down, and after
   each minidump; each gets back the user data given with it. A start-up function reports success with
   ZARN_SUCCESS. */
typedef int (*zarn_startup_callback)(void* userData);
typedef int (*zarn_shutdown_callback)(void* userData);
typedef int (*zarn_minidump_callback)(void* userData, const char* minidumpPath);

#ifdef __cplusplus
}
#endif

#endif
