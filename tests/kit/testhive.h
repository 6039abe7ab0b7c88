#pragma once
// Registry hives for tests: a small one built cell by cell here (its cells can be made to
// lie), and real ones that hivexregedit writes from .reg text, starting from the empty hive
// built here (hivex edits hives but cannot start one).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "access/hivelog.h"
#include "kit/reference.h"
#include "kit/scratch.h"

class hiveBuilder {
 public:
  static constexpr uint32_t none = 0xFFFFFFFF;
  hiveBuilder() {
    root = cell(nodeBody("ROOT"));
    uint32_t sd = cell(securityBody());
    set32(root + 4 + 44, sd);
    set32(sd + 4 + 4, sd);  // the list of security cells holds this one alone
    set32(sd + 4 + 8, sd);
  }
  // A used cell holding `body`; its offset from the start of the bins.
  uint32_t cell(const std::vector<std::byte>& body) {
    uint32_t at = static_cast<uint32_t>(bins.size());
    size_t size = (4 + body.size() + 7) / 8 * 8;
    bins.resize(bins.size() + size);
    set32(at, static_cast<uint32_t>(-static_cast<int32_t>(size)));
    std::memcpy(bins.data() + at + 4, body.data(), body.size());
    return at;
  }
  // Offsets into the body of the root's key cell (after the cell's size).
  static constexpr uint32_t subkeyCountAt = 20, subkeyListAt = 28, valueCountAt = 36, valueListAt = 40;
  void set32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bins[at + i] = std::byte((v >> (8 * i)) & 0xFF);
  }
  // The whole file: base block, then one bin of whole pages whose room left is one free cell.
  std::vector<std::byte> file(uint32_t primary = 1, uint32_t secondary = 1) const {
    std::vector<std::byte> b = bins;
    size_t size = (b.size() + 8 + hivePageBytes - 1) / hivePageBytes * hivePageBytes;
    uint32_t freeAt = static_cast<uint32_t>(b.size());
    b.resize(size);
    std::memcpy(b.data(), "hbin", 4);
    put(b, 8, static_cast<uint32_t>(size));
    put(b, freeAt, static_cast<uint32_t>(size - freeAt));
    std::vector<std::byte> out(hiveBaseBlockBytes);
    std::memcpy(out.data(), "regf", 4);
    uint32_t header[] = {primary, secondary, 0, 0, 1, 3, 0, 1, 0x20, static_cast<uint32_t>(size), 1};
    for (size_t i = 0; i < std::size(header); ++i) put(out, 4 + 4 * i, header[i]);
    put(out, 508, hiveChecksum(out));
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  // The body of a key cell of that name, with no subkeys, values, class or security.
  static std::vector<std::byte> nodeBody(const std::string& name) {
    std::vector<std::byte> b(76 + name.size());
    std::memcpy(b.data(), "nk", 2);
    put16(b, 2, 0x2C);
    uint32_t fields[] = {0, none, 0, 0, none, none, 0, none, none, none};
    for (size_t i = 0; i < std::size(fields); ++i) put(b, 12 + 4 * i, fields[i]);
    put16(b, 72, static_cast<uint16_t>(name.size()));
    std::memcpy(b.data() + 76, name.data(), name.size());
    return b;
  }
  uint32_t root = 0;

 private:
  static void put(std::vector<std::byte>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::byte((v >> (8 * i)) & 0xFF);
  }
  static void put16(std::vector<std::byte>& b, size_t at, uint16_t v) {
    b[at] = std::byte(v & 0xFF);
    b[at + 1] = std::byte(v >> 8);
  }
  static std::vector<std::byte> securityBody() {
    std::vector<std::byte> b(20 + 20);
    std::memcpy(b.data(), "sk", 2);
    put(b, 12, 1);   // references
    put(b, 16, 20);  // descriptor size
    b[20] = std::byte{1};
    b[22] = std::byte{0x04};
    b[23] = std::byte{0x80};  // self-relative
    return b;
  }
  std::vector<std::byte> bins = std::vector<std::byte>(32);  // the bin's header comes first
};

// The hive that hivexregedit --merge makes of `regText` (whose key paths begin "\" for the
// root); nothing where the tool is missing, as under Wine.
inline std::optional<std::vector<std::byte>> hiveFromReg(const std::string& regText) {
#ifdef _WIN32
  (void)regText;
  return std::nullopt;
#else
  if (std::system("command -v hivexregedit >/dev/null 2>&1") != 0) return std::nullopt;
  scratchFolder dir;
  auto empty = hiveBuilder().file();
  std::string hivePath = dir.file("test.hive"), regPath = dir.file("test.reg");
  if (FILE* f = std::fopen(hivePath.c_str(), "wb")) {
    std::fwrite(empty.data(), 1, empty.size(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(regPath.c_str(), "wb")) {
    std::fputs(regText.c_str(), f);
    std::fclose(f);
  }
  std::string command = "hivexregedit --merge '" + hivePath + "' '" + regPath + "' 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return readWhole(hivePath);
#endif
}
