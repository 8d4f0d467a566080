#pragma once

// The points at which an outside tracing library may observe the engine. A process without that library
// links no definitions; the calls then do nothing.
namespace zarn::engine_hooks {

void shutdownInitialized();
void preTimeDriftCheck();
void postTimeDriftCheck();
void startupComplete();

}  // namespace zarn::engine_hooks
