#pragma once

// Compiles one function for the CRC32 (SSE4.2) and carry-less multiply (PCLMULQDQ) instructions whatever
// the build's flags. Every build then holds the hardware and the table-driven CRC paths side by side, and
// the program entry decides which may run (zarn_compatibility_mode). Put it on declaration and definition.
#define BEX_TARGET_SSE42_PCLMUL __attribute__((target("sse4.2,pclmul")))
