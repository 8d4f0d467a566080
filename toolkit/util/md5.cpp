#include "toolkit/util/md5.h"

#include <cstring>

namespace zarn {
namespace {

using context = zarn_md5::context;

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t g(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s) {
  a = b + rotl(a + Fn(b, c, d) + x + t, s);
}

inline uint32_t loadLittleEndian(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLittleEndian(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Runs the compression function over `blocks` consecutive 64-byte blocks.
void processBlocks(context& ctx, const unsigned char* p, std::size_t blocks) {
  uint32_t a = ctx.a, b = ctx.b, c = ctx.c, d = ctx.d;
  uint32_t* x = ctx.block;
  for (; blocks != 0; --blocks, p += 64) {
    for (int k = 0; k < 16; ++k) {
      x[k] = loadLittleEndian(p + 4 * k);
    }
    const uint32_t sa = a, sb = b, sc = c, sd = d;

    step<f>(a, b, c, d, x[0], 0xd76aa478, 7);
    step<f>(d, a, b, c, x[1], 0xe8c7b756, 12);
    step<f>(c, d, a, b, x[2], 0x242070db, 17);
    step<f>(b, c, d, a, x[3], 0xc1bdceee, 22);
    step<f>(a, b, c, d, x[4], 0xf57c0faf, 7);
    step<f>(d, a, b, c, x[5], 0x4787c62a, 12);
    step<f>(c, d, a, b, x[6], 0xa8304613, 17);
    step<f>(b, c, d, a, x[7], 0xfd469501, 22);
    step<f>(a, b, c, d, x[8], 0x698098d8, 7);
    step<f>(d, a, b, c, x[9], 0x8b44f7af, 12);
    step<f>(c, d, a, b, x[10], 0xffff5bb1, 17);
    step<f>(b, c, d, a, x[11], 0x895cd7be, 22);
    step<f>(a, b, c, d, x[12], 0x6b901122, 7);
    step<f>(d, a, b, c, x[13], 0xfd987193, 12);
    step<f>(c, d, a, b, x[14], 0xa679438e, 17);
    step<f>(b, c, d, a, x[15], 0x49b40821, 22);

    step<g>(a, b, c, d, x[1], 0xf61e2562, 5);
    step<g>(d, a, b, c, x[6], 0xc040b340, 9);
    step<g>(c, d, a, b, x[11], 0x265e5a51, 14);
    step<g>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    step<g>(a, b, c, d, x[5], 0xd62f105d, 5);
    step<g>(d, a, b, c, x[10], 0x02441453, 9);
    step<g>(c, d, a, b, x[15], 0xd8a1e681, 14);
    step<g>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    step<g>(a, b, c, d, x[9], 0x21e1cde6, 5);
    step<g>(d, a, b, c, x[14], 0xc33707d6, 9);
    step<g>(c, d, a, b, x[3], 0xf4d50d87, 14);
    step<g>(b, c, d, a, x[8], 0x455a14ed, 20);
    step<g>(a, b, c, d, x[13], 0xa9e3e905, 5);
    step<g>(d, a, b, c, x[2], 0xfcefa3f8, 9);
    step<g>(c, d, a, b, x[7], 0x676f02d9, 14);
    step<g>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    step<h>(a, b, c, d, x[5], 0xfffa3942, 4);
    step<h>(d, a, b, c, x[8], 0x8771f681, 11);
    step<h>(c, d, a, b, x[11], 0x6d9d6122, 16);
    step<h>(b, c, d, a, x[14], 0xfde5380c, 23);
    step<h>(a, b, c, d, x[1], 0xa4beea44, 4);
    step<h>(d, a, b, c, x[4], 0x4bdecfa9, 11);
    step<h>(c, d, a, b, x[7], 0xf6bb4b60, 16);
    step<h>(b, c, d, a, x[10], 0xbebfbc70, 23);
    step<h>(a, b, c, d, x[13], 0x289b7ec6, 4);
    step<h>(d, a, b, c, x[0], 0xeaa127fa, 11);
    step<h>(c, d, a, b, x[3], 0xd4ef3085, 16);
    step<h>(b, c, d, a, x[6], 0x04881d05, 23);
    step<h>(a, b, c, d, x[9], 0xd9d4d039, 4);
    step<h>(d, a, b, c, x[12], 0xe6db99e5, 11);
    step<h>(c, d, a, b, x[15], 0x1fa27cf8, 16);
    step<h>(b, c, d, a, x[2], 0xc4ac5665, 23);

    step<i>(a, b, c, d, x[0], 0xf4292244, 6);
    step<i>(d, a, b, c, x[7], 0x432aff97, 10);
    step<i>(c, d, a, b, x[14], 0xab9423a7, 15);
    step<i>(b, c, d, a, x[5], 0xfc93a039, 21);
    step<i>(a, b, c, d, x[12], 0x655b59c3, 6);
    step<i>(d, a, b, c, x[3], 0x8f0ccc92, 10);
    step<i>(c, d, a, b, x[10], 0xffeff47d, 15);
    step<i>(b, c, d, a, x[1], 0x85845dd1, 21);
    step<i>(a, b, c, d, x[8], 0x6fa87e4f, 6);
    step<i>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    step<i>(c, d, a, b, x[6], 0xa3014314, 15);
    step<i>(b, c, d, a, x[13], 0x4e0811a1, 21);
    step<i>(a, b, c, d, x[4], 0xf7537e82, 6);
    step<i>(d, a, b, c, x[11], 0xbd3af235, 10);
    step<i>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    step<i>(b, c, d, a, x[9], 0xeb86d391, 21);

    a += sa;
    b += sb;
    c += sc;
    d += sd;
  }
  ctx.a = a;
  ctx.b = b;
  ctx.c = c;
  ctx.d = d;
}

void toHex(const unsigned char (&bytes)[16], char* out, std::size_t count) {
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned char byte = bytes[k / 2];
    out[k] = digits[(k % 2 == 0) ? (byte >> 4) : (byte & 0x0f)];
  }
}

}  // namespace

zarn_md5::zarn_md5(void* ctx) : _pContext(static_cast<context*>(ctx)) {
  _pContext->lo = 0;
  _pContext->hi = 0;
  _pContext->a = 0x67452301;
  _pContext->b = 0xefcdab89;
  _pContext->c = 0x98badcfe;
  _pContext->d = 0x10325476;
}

void zarn_md5::update(const char* data, unsigned long size) {
  context& ctx = *_pContext;
  const auto* p = reinterpret_cast<const unsigned char*>(data);

  const uint32_t savedLo = ctx.lo;
  ctx.lo = (savedLo + static_cast<uint32_t>(size)) & 0x1fffffff;
  if (ctx.lo < savedLo) {
    ++ctx.hi;
  }
  ctx.hi += static_cast<uint32_t>(size >> 29);

  const std::size_t used = savedLo & 0x3f;
  if (used != 0) {
    const std::size_t room = 64 - used;
    if (size < room) {
      std::memcpy(ctx.buffer + used, p, size);
      return;
    }
    std::memcpy(ctx.buffer + used, p, room);
    processBlocks(ctx, ctx.buffer, 1);
    p += room;
    size -= room;
  }
  if (size >= 64) {
    processBlocks(ctx, p, size / 64);
    p += size & ~std::size_t(0x3f);
    size &= 0x3f;
  }
  if (size != 0) {
    std::memcpy(ctx.buffer, p, size);
  }
}

void zarn_md5::_finish(unsigned char (&bytes)[16]) {
  context& ctx = *_pContext;
  std::size_t used = ctx.lo & 0x3f;
  ctx.buffer[used++] = 0x80;
  if (64 - used < 8) {
    std::memset(ctx.buffer + used, 0, 64 - used);
    processBlocks(ctx, ctx.buffer, 1);
    used = 0;
  }
  std::memset(ctx.buffer + used, 0, 56 - used);
  storeLittleEndian(ctx.buffer + 56, ctx.lo << 3);
  storeLittleEndian(ctx.buffer + 60, ctx.hi);
  processBlocks(ctx, ctx.buffer, 1);

  storeLittleEndian(bytes, ctx.a);
  storeLittleEndian(bytes + 4, ctx.b);
  storeLittleEndian(bytes + 8, ctx.c);
  storeLittleEndian(bytes + 12, ctx.d);
  std::memset(&ctx, 0, sizeof(ctx));
}

zarn_string zarn_md5::final() {
  char text[hexLength];
  digest(text, hexLength);
  return zarn_string(text, hexLength);
}

unsigned long zarn_md5::digest(char* out, unsigned long size) {
  unsigned char bytes[16];
  _finish(bytes);
  const std::size_t count = size < hexLength ? size : hexLength;
  toHex(bytes, out, count);
  return count;
}

namespace md5 {
zarn_string compute(const char* data, unsigned long size) {
  zarn_md5::context ctx;
  zarn_md5 hasher(&ctx);
  hasher.update(data, size);
  return hasher.final();
}
}  // namespace md5

}  // namespace zarn
