#include "toolkit/errors/errors.h"

#include "toolkit/logger/log_level.h"

// Entries are defined in ascending identifier order, which is the order in
// which they register.

namespace bex::errors {

namespace {
constexpr const char* no_action = "No recommended action available.";
constexpr const char* mapping_action =
    "Examine the system 'vm.max_map_count' mappings limit to understand the number of available mappings on the "
    "system. The total number of active system mappings can be observed by looking at the '/proc/$PID/maps' files. "
    "The lines of a maps file that contain a device entry of '00:00' and an offset of '0' will correspond to the "
    "anonymous memory mappings for the process.";
}  // namespace

const zarn_error_factory_S1S E000041(ll_emergency, 0x00, 41, "ZARN encountered a fatal error and is exiting.",
                                     no_action, "ZARN encountered a fatal condition and is exiting: ", ".");

const zarn_error_factory_S8 E000046(ll_emergency, 0x00, 46, "Unable to 'mmap' memory.",
                                    mapping_action, "mmap failure:\n system errno          = ",
                                    "\n mmap byte count       = ", "\n mmap offset           = ",
                                    "\n mmap protection       = ", "\n mmap flags            = ",
                                    "\n ZARN mapped count     = ", "\n ZARN unmapped count   = ",
                                    "\n ZARN active map count = ");

const zarn_error_factory_S3 E000056(ll_critical, 0x00, 56, "A debug assertion failed.", no_action,
                                    "Assertion failed:\n expression = ", "\n file       = ", "\n line       = ");

const zarn_error_factory_S1 E000061(ll_critical, 0x00, 61, "A debug assertion failed.", no_action,
                                    "Assertion failed:\n ");

const zarn_error_factory_S9 E000072(ll_critical, 0x00, 72, "Unable to 'mmap' memory.", mapping_action,
                                    "mmap failure:\n path                  = ", "\n system errno          = ",
                                    "\n mmap byte count       = ", "\n mmap offset           = ",
                                    "\n mmap protection       = ", "\n mmap flags            = ",
                                    "\n ZARN mapped count     = ", "\n ZARN unmapped count   = ",
                                    "\n ZARN active map count = ");

const zarn_error_factory_S8S E000080(ll_warning, 0x00, 80, "ZARN monitored mutex lock is waiting to acquire the lock.",
                                     no_action,
                                     "ZARN monitored mutex lock waiting to acquire lock:\n lock details:\n"
                                     "  fingerprint         = ",
                                     "\n  current thread id   = ", "\n  current thread name = ",
                                     "\n  wait elapsed time   = ", " seconds\n  owner thread id     = ",
                                     "\n  owner thread name   = ", "\n  lock address        = ",
                                     "\n  owner elapsed time  = ", " seconds");

const zarn_error_factory_S8 E000081(ll_error, 0x00, 81,
                                    "ZARN monitored mutex lock encountered an error during lock attempt.", no_action,
                                    "ZARN monitored mutex lock encountered an error during lock attempt:\n"
                                    " lock details:\n  fingerprint         = ",
                                    "\n  current thread id   = ", "\n  current thread name = ",
                                    "\n  owner thread id     = ", "\n  owner thread name   = ",
                                    "\n  lock address        = ", "\n  owner elapsed time  = ",
                                    " seconds\n  error               = ");

const zarn_error_factory_S5 E000082(ll_error, 0x00, 82,
                                    "ZARN monitored mutex lock encountered an error during unlock attempt.", no_action,
                                    "ZARN monitored mutex lock encountered an error during unlock attempt:\n"
                                    " lock details:\n  fingerprint            = ",
                                    "\n  last owner thread id   = ", "\n  last owner thread name = ",
                                    "\n  lock address           = ", "\n  error                  = ");

const zarn_error_factory_S1 E240004(ll_developer, 0x24, 4, "ZARN thread monitor processing thread is starting.",
                                    no_action, "ZARN thread monitor processing thread starting. Thread id ");

const zarn_error_factory_S2S E240005(ll_info, 0x24, 5, "A thread registered with the ZARN thread monitor.", no_action,
                                     "Register thread with thread monitor: ", " with ", " second check.");

const zarn_error_factory_S1 E240006(ll_info, 0x24, 6, "A thread de-registered from the ZARN thread monitor.",
                                    no_action, "De-register thread with thread monitor: ");

const zarn_error_factory_S2S E240008(ll_stats, 0x24, 8,
                                     "Threads registered with and de-registered from the ZARN thread monitor.",
                                     no_action, "ZARN thread monitor had ", " registered threads and ",
                                     " deregistered threads.");

const zarn_error_factory_S2 E240009(ll_warning, 0x24, 9,
                                    "ZARN internal thread monitoring has detected a thread that might be stuck and "
                                    "determined that it should generate a minidump.",
                                    no_action,
                                    "ZARN thread monitoring will generate a minidump for potential 'stuck' thread: ",
                                    " with thread id: ");

const zarn_error_factory_S4 E2C0013(ll_critical, 0x2C, 13, "Displayed when a file backed mmap fails.", no_action,
                                    "mmap failed:\n file name      = ", "\n size requested = ",
                                    " bytes\n offset         = ", " bytes\n errno          = ");

const zarn_error_factory_S3 E2C0014(ll_critical, 0x2C, 14, "Displayed when an mmap fails.", no_action,
                                    "mmap failed:\n size requested = ", " bytes\n offset         = ",
                                    " bytes\n errno          = ");

const zarn_error_factory_S3 E2C0025(ll_critical, 0x2C, 25, "Displayed when a file backed munmap fails.", no_action,
                                    "munmap failed:\n file name      = ", "\n size requested = ",
                                    " bytes\n errno          = ");

const zarn_error_factory_S2 E2C0026(ll_critical, 0x2C, 26, "Displayed when an unmapping of memory fails.", no_action,
                                    "munmap failed:\n size requested = ", " bytes\n errno          = ");

const zarn_error_factory_S3 E2C0027(ll_critical, 0x2C, 27,
                                    "Displayed when changing the protection of a file mapping fails.", no_action,
                                    "mprotect failed:\n file name      = ", "\n size requested = ",
                                    " bytes\n errno          = ");

const zarn_error_factory_S2 E2C0028(ll_critical, 0x2C, 28, "Displayed when changing the protection of memory fails.",
                                    no_action, "mprotect failed:\n size requested = ", " bytes\n errno          = ");

const zarn_error_factory_S3 E300000(ll_warning, 0x30, 0,
                                    "ZARN thread monitoring detected a thread that made no progress within its check "
                                    "interval.",
                                    no_action, "detected potential 'stuck' thread: ", " with thread id: ",
                                    " and thread log id: ");

const zarn_error_factory_S1 E300004(ll_error, 0x30, 4, "An ZARN created thread encountered an unexpected exception.",
                                    no_action, "An ZARN created thread encountered an unexpected exception: ");

const zarn_error_factory_S1 E300005(ll_error, 0x30, 5,
                                    "An ZARN created thread encountered an error when attempting to be joined.",
                                    no_action,
                                    "An ZARN created thread encountered an error when attempting to be joined: ");

}  // namespace bex::errors
