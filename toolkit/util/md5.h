#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/util/zarn_string.h"

namespace zarn {

// MD5 message digest (RFC 1321) with a lower-case hexadecimal text result.
//
// The working state lives in storage the caller provides, usually a `zarn_md5::context` on the caller's
// stack, so hashing never allocates. One object computes one digest: construct, `update` any number of
// times, then call `final` or `digest` exactly once; both zero the context. Not synchronised: one owner.
class zarn_md5 {
 public:
  // The customary MD5 working state.
  struct context {
    uint32_t lo;               // input byte count, low 29 bits
    uint32_t hi;               // input byte count, bits 29 to 60
    uint32_t a, b, c, d;       // chaining state
    unsigned char buffer[64];  // partial block awaiting more input
    uint32_t block[16];        // little-endian words of the block being processed
  };

  // Length of the text form of a digest.
  static constexpr std::size_t hexLength = 32;

  // Remembers `context` (which must outlive this object) and initialises it.
  explicit zarn_md5(void* context);
  ~zarn_md5() = default;

  zarn_md5(const zarn_md5&) = delete;
  zarn_md5& operator=(const zarn_md5&) = delete;

  // Adds `size` bytes; any number of calls of any sizes give the digest of the concatenation.
  void update(const char* data, unsigned long size);

  // Completes the digest and answers its 32-character text.
  zarn_string final();

  // Completes the digest and writes the first min(size, 32) characters of its text into `out` (no NUL).
  // Answers the number of characters written.
  unsigned long digest(char* out, unsigned long size);

 private:
  void _finish(unsigned char (&bytes)[16]);

  context* _pContext;
};

namespace md5 {
// The 32-character text of the MD5 digest of one byte range.
zarn_string compute(const char* data, unsigned long size);
}  // namespace md5

}  // namespace zarn
