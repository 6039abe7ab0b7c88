// A hive and its two logs from one input: two little-endian lengths (of the hive and of
// .LOG1) after a byte of choices, then the three files one after another. The hashes would
// stop nearly every mutated log at its first entry, so when the choice byte asks for it the
// hashes of every entry are made right first, and the page checks behind them are reached.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "access/hive.h"
#include "access/hivelog.h"
#include "base/bytereader.h"

namespace {

void put64(std::vector<std::byte>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}

void rightHashes(std::vector<std::byte>& log) {
  for (size_t at = hiveLogHeaderBytes; at + 40 <= log.size(); at += 512) {
    if (std::memcmp(log.data() + at, "HvLE", 4) != 0) continue;
    byteReader r(std::span(log).subspan(at + 4));
    uint32_t size = r.u32();
    if (size < 40 || size > log.size() - at) continue;
    put64(log, at + 24, marvin32(std::span(log).subspan(at + 40, size - 40)));
    put64(log, at + 32, marvin32(std::span(log).subspan(at, 32)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  byteReader in(std::span(reinterpret_cast<const std::byte*>(data), size));
  uint8_t choices = in.u8();
  size_t hiveSize = in.u32(), log1Size = in.u32();
  if (in.failed) return 0;
  auto take = [&](size_t n) {
    auto piece = in.data.subspan(in.pos, std::min(n, in.left()));
    in.pos += piece.size();
    return std::vector<std::byte>(piece.begin(), piece.end());
  };
  std::vector<std::byte> hive = take(hiveSize);
  std::vector<std::vector<std::byte>> logs = {take(log1Size), take(in.left())};
  if (choices & 1)
    for (auto& log : logs) rightHashes(log);
  // A bound the fuzzer's memory limit holds, still far past the inputs it makes.
  constexpr uint64_t limit = 64 << 20;
  auto got = applyHiveLogs(hive, logs, limit);
  if (hive.size() > std::max<uint64_t>(limit, hiveSize)) __builtin_trap();
  if (got.applied > 0) {
    auto opened = hive::open(hive);
    if (opened)
      if (auto root = opened->key("")) {
        std::vector<std::string> notes;
        (void)root->subkeyNames(notes);
        (void)root->values(notes);
      }
  }
  return 0;
}
