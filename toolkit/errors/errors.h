#pragma once

// The catalogue entries that components log, one object per message, named
// E, the category in two hex digits and the number in four digits. Log by
// binding an entry to its values and passing the stream to the logger:
//     bex::zarn_logger::log(bex::errors::E240006(threadName));

#include "toolkit/errors/error_defs.h"

namespace bex::errors {

// 00: general server messages.
extern const zarn_error_factory_S1S E000041;  // emergency: fatal exit
extern const zarn_error_factory_S8 E000046;   // emergency: anonymous mapping failed
extern const zarn_error_factory_S3 E000056;   // critical: assertion (expression, file, line)
extern const zarn_error_factory_S1 E000061;   // critical: assertion (text)
extern const zarn_error_factory_S9 E000072;   // critical: file mapping failed
extern const zarn_error_factory_S8S E000080;  // warning: monitored mutex wait
extern const zarn_error_factory_S8 E000081;   // error: monitored mutex lock error
extern const zarn_error_factory_S5 E000082;   // error: monitored mutex unlock error

// 24: thread monitor.
extern const zarn_error_factory_S1 E240004;   // developer: monitor thread starting
extern const zarn_error_factory_S2S E240005;  // info: thread registered
extern const zarn_error_factory_S1 E240006;   // info: thread de-registered
extern const zarn_error_factory_S2S E240008;  // stats: registration counts
extern const zarn_error_factory_S2 E240009;   // warning: minidump of a stuck thread

// 2C: file operations.
extern const zarn_error_factory_S4 E2C0013;  // critical: mmap of a file failed
extern const zarn_error_factory_S3 E2C0014;  // critical: mmap failed
extern const zarn_error_factory_S3 E2C0025;  // critical: munmap of a file failed
extern const zarn_error_factory_S2 E2C0026;  // critical: munmap failed
extern const zarn_error_factory_S3 E2C0027;  // critical: mprotect of a file mapping failed
extern const zarn_error_factory_S2 E2C0028;  // critical: mprotect failed

// 30: core services.
extern const zarn_error_factory_S3 E300000;  // warning: stuck thread
extern const zarn_error_factory_S1 E300004;  // error: exception escaped a thread
extern const zarn_error_factory_S1 E300005;  // error: thread join failed

}  // namespace bex::errors
