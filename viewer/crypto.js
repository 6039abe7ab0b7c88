"use strict";
// The pieces Web Crypto lacks for a package: an HMAC-SHA1 and a SHA-256 that take a
// package of gigabytes piece by piece, AES with the little-endian counter of WinZip AES
// (Web Crypto's AES-CTR counts big-endian, so it cannot produce that key stream), and CRC-32.

// SHA-1's rounds in JavaScript, for a browser that refuses WebAssembly (a locked-down
// profile, or a policy against it).
const sha1Rounds = (() => {
  const w = new Int32Array(80);
  return function blocks(h, data, at, end) {
    let h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
    for (; at + 64 <= end; at += 64) {
      for (let i = 0; i < 16; i++) {
        const j = at + i * 4;
        w[i] = (data[j] << 24) | (data[j + 1] << 16) | (data[j + 2] << 8) | data[j + 3];
      }
      for (let i = 16; i < 80; i++) {
        const x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
        w[i] = (x << 1) | (x >>> 31);
      }
      let a = h0, b = h1, c = h2, d = h3, e = h4, t = 0;
      for (let i = 0; i < 20; i++) {
        t = (((a << 5) | (a >>> 27)) + ((b & c) | (~b & d)) + e + 0x5a827999 + w[i]) | 0;
        e = d; d = c; c = (b << 30) | (b >>> 2); b = a; a = t;
      }
      for (let i = 20; i < 40; i++) {
        t = (((a << 5) | (a >>> 27)) + (b ^ c ^ d) + e + 0x6ed9eba1 + w[i]) | 0;
        e = d; d = c; c = (b << 30) | (b >>> 2); b = a; a = t;
      }
      for (let i = 40; i < 60; i++) {
        t = (((a << 5) | (a >>> 27)) + ((b & c) | (b & d) | (c & d)) + e - 0x70e44324 + w[i]) | 0;
        e = d; d = c; c = (b << 30) | (b >>> 2); b = a; a = t;
      }
      for (let i = 60; i < 80; i++) {
        t = (((a << 5) | (a >>> 27)) + (b ^ c ^ d) + e - 0x359d3e2a + w[i]) | 0;
        e = d; d = c; c = (b << 30) | (b >>> 2); b = a; a = t;
      }
      h0 = (h0 + a) | 0; h1 = (h1 + b) | 0; h2 = (h2 + c) | 0; h3 = (h3 + d) | 0; h4 = (h4 + e) | 0;
    }
    h[0] = h0; h[1] = h1; h[2] = h2; h[3] = h3; h[4] = h4;
  };
})();

// The same rounds built from sha1.c into WebAssembly, several times faster: the check of a
// package of gigabytes is the page's longest wait. Null where WebAssembly is refused.
const sha1Compiled = (() => {
  let x;
  try {
    const bytes = Uint8Array.from(atob("__SHA1_WASM__"), (c) => c.charCodeAt(0));
    x = new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
  } catch {
    return null;
  }
  // The module's memory never grows, so these views stay valid.
  const buffer = new Uint8Array(x.memory.buffer, x.bufferAt(), x.bufferSize());
  const state = new Int32Array(x.memory.buffer, x.stateAt(), 5);
  return function blocks(h, data, at, end) {
    state.set(h);
    while (at + 64 <= end) {
      const n = Math.min(end - at, buffer.length) & ~63;
      buffer.set(data.subarray(at, at + n));
      x.blocks(n);
      at += n;
    }
    h.set(state);
  };
})();

const sha1With = (blocks) => ({ blockSize: 64, size: 20,
  init: () => new Int32Array([0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0]),
  blocks });
const sha1 = sha1With(sha1Compiled || sha1Rounds);

const sha256 = (() => {
  const k = new Int32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);
  const w = new Int32Array(64);
  function blocks(h, data, at, end) {
    for (; at + 64 <= end; at += 64) {
      for (let i = 0; i < 16; i++) {
        const j = at + i * 4;
        w[i] = (data[j] << 24) | (data[j + 1] << 16) | (data[j + 2] << 8) | data[j + 3];
      }
      for (let i = 16; i < 64; i++) {
        const x = w[i - 15], y = w[i - 2];
        const s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        const s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
      let a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
      for (let i = 0; i < 64; i++) {
        const S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        const t1 = (hh + S1 + ((e & f) ^ (~e & g)) + k[i] + w[i]) | 0;
        const S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        const t2 = (S0 + ((a & b) ^ (a & c) ^ (b & c))) | 0;
        hh = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
      }
      h[0] = (h[0] + a) | 0; h[1] = (h[1] + b) | 0; h[2] = (h[2] + c) | 0; h[3] = (h[3] + d) | 0;
      h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + hh) | 0;
    }
  }
  return { blockSize: 64, size: 32,
    init: () => new Int32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]),
    blocks };
})();

// One running digest of either kind; both pad the same way (big-endian bit count).
class digest {
  constructor(kind) {
    this.kind = kind;
    this.h = kind.init();
    this.buf = new Uint8Array(64);
    this.held = 0;
    this.total = 0;
  }
  update(data) {
    let at = 0;
    this.total += data.length;
    if (this.held > 0) {
      const take = Math.min(64 - this.held, data.length);
      this.buf.set(data.subarray(0, take), this.held);
      this.held += take;
      at = take;
      if (this.held < 64) return this;
      this.kind.blocks(this.h, this.buf, 0, 64);
      this.held = 0;
    }
    const whole = at + Math.floor((data.length - at) / 64) * 64;
    this.kind.blocks(this.h, data, at, whole);
    this.buf.set(data.subarray(whole), 0);
    this.held = data.length - whole;
    return this;
  }
  finish() {
    const bits = this.total * 8;
    const tail = new Uint8Array(this.held < 56 ? 64 : 128);
    tail.set(this.buf.subarray(0, this.held));
    tail[this.held] = 0x80;
    const dv = new DataView(tail.buffer);
    dv.setUint32(tail.length - 8, Math.floor(bits / 0x100000000));
    dv.setUint32(tail.length - 4, bits >>> 0);
    this.kind.blocks(this.h, tail, 0, tail.length);
    const out = new Uint8Array(this.kind.size);
    const odv = new DataView(out.buffer);
    for (let i = 0; i < this.kind.size / 4; i++) odv.setUint32(i * 4, this.h[i]);
    return out;
  }
}

class hmac {
  constructor(kind, key) {
    if (key.length > kind.blockSize) key = new digest(kind).update(key).finish();
    const pad = (x) => {
      const p = new Uint8Array(kind.blockSize).fill(x);
      for (let i = 0; i < key.length; i++) p[i] ^= key[i];
      return p;
    };
    this.kind = kind;
    this.outerPad = pad(0x5c);
    this.inner = new digest(kind).update(pad(0x36));
  }
  update(data) { this.inner.update(data); return this; }
  finish() {
    return new digest(this.kind).update(this.outerPad).update(this.inner.finish()).finish();
  }
}

const aes = (() => {
  const sbox = new Uint8Array(256);
  const t0 = new Int32Array(256), t1 = new Int32Array(256), t2 = new Int32Array(256), t3 = new Int32Array(256);
  const rotl8 = (x, s) => ((x << s) | (x >>> (8 - s))) & 0xff;
  let p = 1, q = 1;
  do {
    p = (p ^ ((p << 1) & 0xff) ^ (p & 0x80 ? 0x1b : 0)) & 0xff;
    q ^= q << 1; q ^= q << 2; q ^= q << 4; q &= 0xff;
    if (q & 0x80) q ^= 0x09;
    sbox[p] = (q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63) & 0xff;
  } while (p !== 1);
  sbox[0] = 0x63;
  for (let i = 0; i < 256; i++) {
    const s = sbox[i];
    const s2 = ((s << 1) ^ (s & 0x80 ? 0x1b : 0)) & 0xff;
    const v = (s2 << 24) | (s << 16) | (s << 8) | (s2 ^ s);
    t0[i] = v;
    t1[i] = (v >>> 8) | (v << 24);
    t2[i] = (v >>> 16) | (v << 16);
    t3[i] = (v >>> 24) | (v << 8);
  }

  function expand(key) {
    if (key.length !== 32) throw new Error("AES-256 needs a 32-byte key");
    const w = new Int32Array(60);
    for (let i = 0; i < 8; i++)
      w[i] = (key[4 * i] << 24) | (key[4 * i + 1] << 16) | (key[4 * i + 2] << 8) | key[4 * i + 3];
    let rcon = 1;
    for (let i = 8; i < 60; i++) {
      let t = w[i - 1];
      if (i % 8 === 0) {
        t = (t << 8) | (t >>> 24);
        t = (sbox[t >>> 24] << 24) | (sbox[(t >>> 16) & 255] << 16) | (sbox[(t >>> 8) & 255] << 8) | sbox[t & 255];
        t ^= rcon << 24;
        rcon = ((rcon << 1) ^ (rcon & 0x80 ? 0x1b : 0)) & 0xff;
      } else if (i % 8 === 4) {
        t = (sbox[t >>> 24] << 24) | (sbox[(t >>> 16) & 255] << 16) | (sbox[(t >>> 8) & 255] << 8) | sbox[t & 255];
      }
      w[i] = w[i - 8] ^ t;
    }
    return w;
  }

  // Encrypts the block of four big-endian words into out[0..3].
  function encrypt(w, a0, a1, a2, a3, out) {
    let s0 = a0 ^ w[0], s1 = a1 ^ w[1], s2 = a2 ^ w[2], s3 = a3 ^ w[3];
    let r = 4;
    for (let round = 1; round < 14; round++, r += 4) {
      const n0 = t0[s0 >>> 24] ^ t1[(s1 >>> 16) & 255] ^ t2[(s2 >>> 8) & 255] ^ t3[s3 & 255] ^ w[r];
      const n1 = t0[s1 >>> 24] ^ t1[(s2 >>> 16) & 255] ^ t2[(s3 >>> 8) & 255] ^ t3[s0 & 255] ^ w[r + 1];
      const n2 = t0[s2 >>> 24] ^ t1[(s3 >>> 16) & 255] ^ t2[(s0 >>> 8) & 255] ^ t3[s1 & 255] ^ w[r + 2];
      const n3 = t0[s3 >>> 24] ^ t1[(s0 >>> 16) & 255] ^ t2[(s1 >>> 8) & 255] ^ t3[s2 & 255] ^ w[r + 3];
      s0 = n0; s1 = n1; s2 = n2; s3 = n3;
    }
    const last = (a, b, c, d) =>
      (sbox[a >>> 24] << 24) | (sbox[(b >>> 16) & 255] << 16) | (sbox[(c >>> 8) & 255] << 8) | sbox[d & 255];
    out[0] = last(s0, s1, s2, s3) ^ w[r];
    out[1] = last(s1, s2, s3, s0) ^ w[r + 1];
    out[2] = last(s2, s3, s0, s1) ^ w[r + 2];
    out[3] = last(s3, s0, s1, s2) ^ w[r + 3];
  }
  return { expand, encrypt };
})();

// WinZip AES counter mode: the key stream block of byte p of the stream is the encryption
// of the block number floor(p / 16) + 1, as 8 little-endian bytes and 8 zero bytes. Any
// range can be decrypted on its own, which lets the page read the inner archive where it
// needs to without decrypting what lies before.
class leCTR {
  constructor(key) {
    this.w = aes.expand(key);
    this.pad = new Int32Array(4);
    this.padBytes = new Uint8Array(16);
  }
  block(n) {
    const lo = n % 0x100000000, hi = Math.floor(n / 0x100000000);
    const swap = (x) => ((x & 255) << 24) | (((x >>> 8) & 255) << 16) | (((x >>> 16) & 255) << 8) | (x >>> 24);
    aes.encrypt(this.w, swap(lo), swap(hi), 0, 0, this.pad);
    const b = this.padBytes;
    for (let i = 0; i < 4; i++) {
      const v = this.pad[i];
      b[4 * i] = v >>> 24; b[4 * i + 1] = (v >>> 16) & 255; b[4 * i + 2] = (v >>> 8) & 255; b[4 * i + 3] = v & 255;
    }
    return b;
  }
  // XORs data in place with the key stream from stream position at.
  xorAt(data, at) {
    let i = 0;
    while (i < data.length) {
      const p = at + i;
      const pad = this.block(Math.floor(p / 16) + 1);
      let j = p % 16;
      const stop = Math.min(data.length, i + 16 - j);
      for (; i < stop; i++, j++) data[i] ^= pad[j];
    }
    return data;
  }
}

const crc32 = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c;
  }
  return (crc, data) => {
    let c = ~crc;
    for (let i = 0; i < data.length; i++) c = table[(c ^ data[i]) & 255] ^ (c >>> 8);
    return ~c >>> 0;
  };
})();

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
