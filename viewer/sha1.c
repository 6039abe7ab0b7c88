// SHA-1's block function for the viewer page, built into WebAssembly: checking a package of
// gigabytes is the page's longest wait, and these rounds run several times faster there than
// the same rounds in JavaScript. The page copies data into `buffer` and calls `blocks`.
#include <stdint.h>

#define ROL(x, n) (((x) << (n)) | ((x) >> (32 - (n))))
#define F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define F2(b, c, d) ((b) ^ (c) ^ (d))
#define F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
// The schedule keeps its last 16 words only, so they stay in locals.
#define W(i) (w[(i)&15] = ROL(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define ROUND(a, b, c, d, e, f, k, x) \
  e += ROL(a, 5) + f(b, c, d) + (k) + (x); \
  b = ROL(b, 30);
// Five rounds bring the letters back to their places, so no values are moved.
#define FIVE(f, k, x0, x1, x2, x3, x4) \
  ROUND(a, b, c, d, e, f, k, x0) \
  ROUND(e, a, b, c, d, f, k, x1) \
  ROUND(d, e, a, b, c, f, k, x2) \
  ROUND(c, d, e, a, b, f, k, x3) \
  ROUND(b, c, d, e, a, f, k, x4)

enum { bufferSize = 1 << 20 };
static uint32_t state[5];
static uint8_t buffer[bufferSize] __attribute__((aligned(16)));

__attribute__((export_name("bufferAt"))) uint8_t* bufferAt(void) { return buffer; }
__attribute__((export_name("bufferSize"))) uint32_t bufferLength(void) { return bufferSize; }
__attribute__((export_name("stateAt"))) uint32_t* stateAt(void) { return state; }

static uint32_t bigEndian(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

// Hashes the whole blocks among the first n bytes of the buffer into the state.
__attribute__((export_name("blocks"))) void blocks(uint32_t n) {
  if (n > bufferSize) n = bufferSize;
  uint32_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
  for (const uint8_t* p = buffer; p + 64 <= buffer + n; p += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = bigEndian(p + 4 * i);
    uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    FIVE(F1, 0x5a827999, w[0], w[1], w[2], w[3], w[4])
    FIVE(F1, 0x5a827999, w[5], w[6], w[7], w[8], w[9])
    FIVE(F1, 0x5a827999, w[10], w[11], w[12], w[13], w[14])
    FIVE(F1, 0x5a827999, w[15], W(16), W(17), W(18), W(19))
    FIVE(F2, 0x6ed9eba1, W(20), W(21), W(22), W(23), W(24))
    FIVE(F2, 0x6ed9eba1, W(25), W(26), W(27), W(28), W(29))
    FIVE(F2, 0x6ed9eba1, W(30), W(31), W(32), W(33), W(34))
    FIVE(F2, 0x6ed9eba1, W(35), W(36), W(37), W(38), W(39))
    FIVE(F3, 0x8f1bbcdc, W(40), W(41), W(42), W(43), W(44))
    FIVE(F3, 0x8f1bbcdc, W(45), W(46), W(47), W(48), W(49))
    FIVE(F3, 0x8f1bbcdc, W(50), W(51), W(52), W(53), W(54))
    FIVE(F3, 0x8f1bbcdc, W(55), W(56), W(57), W(58), W(59))
    FIVE(F2, 0xca62c1d6, W(60), W(61), W(62), W(63), W(64))
    FIVE(F2, 0xca62c1d6, W(65), W(66), W(67), W(68), W(69))
    FIVE(F2, 0xca62c1d6, W(70), W(71), W(72), W(73), W(74))
    FIVE(F2, 0xca62c1d6, W(75), W(76), W(77), W(78), W(79))
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
  }
  state[0] = h0;
  state[1] = h1;
  state[2] = h2;
  state[3] = h3;
  state[4] = h4;
}
