#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "toolkit/util/zarn_string.h"

// The process-wide state of the server instance: its identity (name, group, their hashes and the texts
// derived from them that every message header carries), the configuration texts, and the flags and marks
// that components consult without locks (run state, shutdown stages, bootstrap, huge pages, transaction
// ids, the client-name preference).
//
// The engine runs `init` before it starts the components that read the identity; from then on the
// identity is read without locks. The run state, the bootstrap state and the shutdown-initiated flag
// change only by compare-and-swap, so exactly one caller wins each transition.
namespace zarn::zarn_global {

namespace instance {

// 1 idle (the start value), 0 initialised.
inline std::atomic<std::uint64_t> g_runState{1};
inline std::atomic<bool> g_isShutdown{false};
// Raised once, by `initiateShutdown`; file operations stop retrying once it is set.
inline std::atomic<bool> g_isShutdownInitiated{false};
inline std::atomic<bool> g_isPipelineShutdown{false};
inline std::atomic<bool> g_isInitComplete{false};
inline std::atomic<bool> g_isTxCheckpointEnabled{true};
inline std::atomic<bool> g_isHugePagesEnabled{false};
inline std::atomic<std::uint64_t> g_maxTxByteCount{0};
// 1 no bootstrap running, 0 a bootstrap running.
inline std::atomic<std::uint64_t> g_bootstrapRunState{1};
// Kept by the engine; 100 once start-up is complete.
inline std::atomic<std::uint32_t> g_startupProgress{0};
inline std::atomic<std::uint32_t> g_shutdownProgress{0};
inline std::atomic<std::uint64_t> g_currentStatus{0};

// Reads the configuration and fills the identity, texts and topic settings; a second call without `stop`
// does nothing.
void init();
// Moves the run state from 1 to 0 and returns the value found.
std::uint64_t start();
// Moves the run state from 0 to 1 and, when that succeeds, raises `g_isShutdown`.
void stop();
// Only the first call tells the thread monitor and then the logger that shutdown has begun.
void initiateShutdown();
void initComplete();
void pipelineShutdown();

// Writes 00-0002, 00-0054 and 00-0033 (name, name hash, group).
void log();

const zarn_string& name();
const zarn_string& nameHandle();
const zarn_string& group();
const zarn_string& groupHandle();
const zarn_string& nameHashAsString();
// `{"source":"<name>","group":"<group>",`, the opening of every JSON message the instance sends.
const zarn_string& sourceGroupPreamble();
const zarn_string& config();
const zarn_string& proprietaryConfig();
std::uint64_t nameHash();
std::uint64_t groupNameHash();
std::uint64_t sourceGroupNameHash();

// CRC-64 (name hash register) from all ones over `first`, the byte 0x01, then `second`.
std::uint64_t computeSourceGroupNameHash(const zarn_string& first, const zarn_string& second);
// CRC-64 from `seed` over `byte`, then the instance name.
std::uint64_t autoSeqNameHash(std::uint64_t seed, unsigned char byte);

void setInitialTxId(std::uint64_t id);
std::uint64_t initialTxId();
void setLastCompletedTxId(std::uint64_t id);
std::uint64_t lastCompletedTxId();
void setMaxTxByteCount(std::uint64_t count);

// Only the exact text "previous" sets the preference; nothing clears it.
void setNameInUsePreference(const zarn_string& text);
bool isUsePreviousClient();

using unhealthy_fatal_shutdown_function = std::function<void()>;
// Replaces the function an unhealthy component calls to bring the server down.
void setUnhealthyFatalShutdownFunction(const unhealthy_fatal_shutdown_function& function);
// Calls the stored function; does nothing when there is none.
void unhealthyFatalShutdown();

// Remembers the memory of the program's first argument.
void setArgv0(char* argv0, std::uint64_t byteCount);
// Writes the name over the remembered argv[0] memory (cut to its length, the rest filled with spaces) and
// names the calling thread.
void setProcessName(const zarn_string& name);

void enableHugePages();
void disableHugePages();
// The switch is on and the host supports huge pages.
bool isHugePagesEnabled();

// True when this call moved the bootstrap state (1 to 0, or 0 to 1).
bool startBootstrap();
bool stopBootstrap();

}  // namespace instance

namespace xml {
// `<Src><name></Src>`.
const zarn_string& sourceString();
// Copies the source element's bytes (no terminator) to `destination` and returns their count.
std::uint64_t appendSource(char* destination);
}  // namespace xml

namespace topic {
inline std::atomic<bool> isRegexEnabled{true};
// The latest expiration time a message can have, in seconds since the epoch.
inline std::atomic<std::int64_t> g_maxExpirationTime{0};
// 2 when a configuration SOW topic is configured, else 1.
inline std::atomic<std::uint32_t> g_dynamicSOWState{0};
}  // namespace topic

namespace sse42 {
inline std::atomic<bool> g_isEnabled{false};
}  // namespace sse42

namespace _zarn_global_detail {
// Fills the identity and its derived texts from a configured name and group: an empty name becomes
// "ZARN", an empty group the name.
void setIdentity(const zarn_string& name, const zarn_string& group);
}  // namespace _zarn_global_detail

}  // namespace zarn::zarn_global
