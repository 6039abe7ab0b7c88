// A whole package from the fuzzer's bytes, opened with a fixed password: anyone with the
// investigator's public key can make one, so it must open or be refused, and never make us
// read outside it or hand on more than it holds.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "base/bytereader.h"
#include "package/lectr.h"
#include "package/sealed.h"
#include "package/unseal.h"
#include "package/zipformat.h"
#include "sys/file.h"

namespace {
constexpr std::string_view password = "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ";

// The key derivation costs as much as the rest of a run, and most mutations leave the
// salt alone: so the mutator remembers what it derived. Laid out as keys() cuts it: the
// AES key (32 bytes), the HMAC key (32) and the verification value (2).
std::vector<std::byte> keyMaterial(std::span<const std::byte> salt) {
  static std::map<std::vector<std::byte>, std::vector<std::byte>> known;
  std::vector<std::byte> key(salt.begin(), salt.end());
  if (auto hit = known.find(key); hit != known.end()) return hit->second;
  auto material = pbkdf2(textBytes(password), salt, keyIterations, 66);
  if (!material) return {};
  if (known.size() > 10000) known.clear();
  return known[key] = *material;
}

// Makes the verification value and the authentication code right for the password, where
// the header says they are. Both are keyed hashes that no mutation hits by chance; without
// this the fuzzer never gets past the password to the data and the records after it.
void makeKeysFit(std::span<std::byte> package) {
  using namespace entryLayout;
  byteReader h(package);
  h.skip(26);
  const uint64_t nameLength = h.u16(), extraLength = h.u16();
  h.skip(nameLength + 12);
  const uint64_t compressed = h.u64();
  const uint64_t saltAt = localHeaderSize + nameLength + extraLength;
  if (h.failed || saltAt + saltSize + verifySize > package.size()) return;
  auto material = keyMaterial(package.subspan(saltAt, saltSize));
  if (material.empty()) return;
  std::copy_n(material.begin() + 64, verifySize, package.begin() + static_cast<ptrdiff_t>(saltAt + saltSize));
  if (compressed < uint64_t{overhead} || compressed > package.size() - saltAt) return;
  auto mac = digest::hmac(hashKind::sha1, std::span(material).subspan(32, 32));
  if (!mac) return;
  const uint64_t dataAt = saltAt + saltSize + verifySize, codeAt = saltAt + compressed - macSize;
  mac->write(package.subspan(dataAt, codeAt - dataAt));
  auto code = mac->sum();
  if (code) std::copy_n(code->begin(), macSize, package.begin() + static_cast<ptrdiff_t>(codeAt));
}

// A package as the collector writes it, with a small inner archive and a comment: where
// the fuzzer starts, since it would take it long to find the layout on its own.
std::vector<std::byte> examplePackage() {
  std::string path =
      (std::filesystem::temp_directory_path() / ("quillmor-unseal-fuzz-" + std::to_string(getpid())))
          .string();
  std::vector<std::byte> bytes;
  if (auto f = osFile::createNew(path)) {
    std::array<std::byte, entryLayout::saltSize> salt{};
    std::tm started{};
    started.tm_year = 124;
    started.tm_mday = 1;
    std::array<std::byte, 200> inner{};
    auto s = newSealed(*f, password, salt, started);
    if (s && s->Write(inner) && s->Close("Made by quillmor-collect.")) {
      fileAccess access(*f);
      auto size = access.size();
      bytes.resize(size ? static_cast<size_t>(*size) : 0);
      if (!size || !zip::readFull(access, 0, bytes)) bytes.clear();
    }
  }
  (void)removeFile(path);
  return bytes;
}
}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// An input too short to be a package starts over from the example. Most mutated packages
// get keys that fit; the rest keep what the mutation made, so a wrong
// password and a wrong code are still tried. The target sees the bytes as they are stored,
// so a crashing input reproduces without this.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  static const std::vector<std::byte> example = examplePackage();
  if (size < static_cast<size_t>(entryLayout::localHeaderSize) && !example.empty() &&
      example.size() <= maxSize) {
    std::memcpy(data, example.data(), example.size());
    return example.size();
  }
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % 8 != 0) makeKeysFit(std::as_writable_bytes(std::span(data, size)));
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memoryAccess file(std::as_bytes(std::span(data, size)));
  memorySink out;
  auto done = unseal(file, password, out);
  if (out.data.size() > size) __builtin_trap();
  (void)done;
  return 0;
}
