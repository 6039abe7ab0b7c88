// On Windows a function must give its caller back xmm6 to xmm15 as they were. ISA-L's
// deflate encoder once gave back only their lower halves, and values the compiler kept there
// (a loop's bounds, a span) changed under our own code after a deflate: a test looped for
// ever. Linux keeps no vector register across a call, so only the Windows build can show it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "kit/ziptest.h"
#include "package/deflate.h"

// callWithRegisters(fn, arg, in, out): loads xmm6..xmm15 from in (160 bytes), calls fn(arg),
// stores xmm6..xmm15 to out, and gives its own caller back the registers it had.
extern "C" void callWithRegisters(void (*fn)(void*), void* arg, const void* in, void* out);
asm(R"(
    .text
    .globl callWithRegisters
callWithRegisters:
    push %rbx
    push %rsi
    push %rdi
    sub $192, %rsp
    movdqu %xmm6, 32(%rsp)
    movdqu %xmm7, 48(%rsp)
    movdqu %xmm8, 64(%rsp)
    movdqu %xmm9, 80(%rsp)
    movdqu %xmm10, 96(%rsp)
    movdqu %xmm11, 112(%rsp)
    movdqu %xmm12, 128(%rsp)
    movdqu %xmm13, 144(%rsp)
    movdqu %xmm14, 160(%rsp)
    movdqu %xmm15, 176(%rsp)
    mov %rcx, %rbx
    mov %r9, %rsi
    movdqu 0(%r8), %xmm6
    movdqu 16(%r8), %xmm7
    movdqu 32(%r8), %xmm8
    movdqu 48(%r8), %xmm9
    movdqu 64(%r8), %xmm10
    movdqu 80(%r8), %xmm11
    movdqu 96(%r8), %xmm12
    movdqu 112(%r8), %xmm13
    movdqu 128(%r8), %xmm14
    movdqu 144(%r8), %xmm15
    mov %rdx, %rcx
    call *%rbx
    movdqu %xmm6, 0(%rsi)
    movdqu %xmm7, 16(%rsi)
    movdqu %xmm8, 32(%rsi)
    movdqu %xmm9, 48(%rsi)
    movdqu %xmm10, 64(%rsi)
    movdqu %xmm11, 80(%rsi)
    movdqu %xmm12, 96(%rsi)
    movdqu %xmm13, 112(%rsi)
    movdqu %xmm14, 128(%rsi)
    movdqu %xmm15, 144(%rsi)
    movdqu 32(%rsp), %xmm6
    movdqu 48(%rsp), %xmm7
    movdqu 64(%rsp), %xmm8
    movdqu 80(%rsp), %xmm9
    movdqu 96(%rsp), %xmm10
    movdqu 112(%rsp), %xmm11
    movdqu 128(%rsp), %xmm12
    movdqu 144(%rsp), %xmm13
    movdqu 160(%rsp), %xmm14
    movdqu 176(%rsp), %xmm15
    add $192, %rsp
    pop %rdi
    pop %rsi
    pop %rbx
    ret
)");

namespace {

struct work {
  int level = 0;
  bool inflateToo = false;
  std::string data;
  bool ok = false;
};

void deflateAndBack(void* arg) {
  auto& w = *static_cast<work*>(arg);
  pieceDeflater d(w.level);
  std::vector<std::byte> stream;
  auto bytes = asBytes(w.data);
  size_t half = bytes.size() / 2;
  w.ok = d.deflate({}, bytes.first(half), false, stream).has_value() &&
         d.deflate(bytes.first(half), bytes.subspan(half), true, stream).has_value();
  if (!w.ok || !w.inflateToo) return;
  inflater in;
  std::vector<std::byte> back(bytes.size());
  auto step = in.inflate(stream, back);
  w.ok = step && step->ended && step->produced == bytes.size() && crc32(0, back) == crc32(0, bytes);
}

TEST(isal, givesBackTheRegistersWindowsCallersKeep) {
  std::array<uint8_t, 160> mine, after;
  for (size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<uint8_t>(i * 7 + 1);
  for (int level : {0, 1, 2, 3})
    for (bool inflateToo : {false, true}) {
      work w{level, inflateToo, logText(300'000) + noise(100'000, 5)};
      after.fill(0);
      callWithRegisters(deflateAndBack, &w, mine.data(), after.data());
      EXPECT_TRUE(w.ok) << "level " << level;
      for (int r = 0; r < 10; ++r)
        EXPECT_EQ(std::memcmp(mine.data() + 16 * r, after.data() + 16 * r, 16), 0)
            << "xmm" << r + 6 << " changed by level " << level << (inflateToo ? " and inflate" : "");
    }
}

}  // namespace
