#ifndef ZARN_MODULE_H
#define ZARN_MODULE_H

#include <stddef.h>

/* The conventions every plug-in module shares with the server: its options, the server's logging callback
   and allocator, and the result codes of module entry points and server functions. */

#ifdef __cplusplus
extern "C" {
#endif

/* One option of a module; an array of them ends at the first entry whose key is null. */
typedef struct zarn_module_option {
  const char* key;
  const char* value;
} zarn_module_option;
typedef zarn_module_option* zarn_module_options;

typedef void (*zarn_module_logger)(int level, const char* text);
typedef void* (*zarn_module_allocator)(size_t size);

typedef enum ZARNReturnValues { ZARN_SUCCESS = 0, ZARN_FATAL = 254, ZARN_FAILURE = 255 } ZARNReturnValues;

/* The two entry points every module library exports. */
typedef int (*zarn_module_init_function)(zarn_module_options options, zarn_module_logger logger,
                                         zarn_module_allocator allocator);
typedef int (*zarn_module_terminate_function)(void);

#ifdef __cplusplus
}
#endif

#endif
