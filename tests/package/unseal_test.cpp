#include "package/unseal.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/open.h"
#include "package/sealed.h"

namespace {

constexpr std::string_view password = "correct horse battery";
constexpr std::string_view note = "Made by quillmor-collect.";
const std::string notPackage = "this is not a package of this program";
const std::string damaged = "the package is damaged or was changed";

const std::vector<std::byte>& innerArchive() {
  static const auto inner = writeArchive({{"a.txt", logText(3000), {}}, {"b.bin", noise(500, 3), {}}});
  return inner;
}

std::vector<std::byte> packageBytes(std::string_view comment = note) {
  scratchFolder dir;
  std::string path = dir.file("p.zip");
  {
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f.has_value());
    if (!f) return {};
    auto s = newSealed(*f, password);
    EXPECT_TRUE(s.has_value());
    if (!s) return {};
    EXPECT_TRUE(s->Write(innerArchive()).has_value());
    EXPECT_TRUE(s->Close(comment).has_value());
  }
  return readWhole(path);
}

// The inner archive unsealed from bytes in memory, or the error's text.
std::string unsealed(const std::vector<std::byte>& package, std::string_view pass = password) {
  memoryAccess file(package);
  memorySink out;
  auto done = unseal(file, pass, out);
  if (!done) return "error: " + done.error().text();
  return out.data == innerArchive() ? "inner archive" : "other bytes";
}

// Where the records after the data begin, counted from the end of a package.
struct trailer {
  size_t code, directory, end64, locator, end;
  explicit trailer(const std::vector<std::byte>& p, size_t commentLength = note.size()) {
    end = p.size() - commentLength - zip::endSize;
    locator = end - zip::locatorSize;
    end64 = locator - zip::end64Size;
    directory = end64 - entryLayout::centralDirectorySize;
    code = directory - entryLayout::macSize;
  }
};

}  // namespace

TEST(unseal, readsAPackageFromMemory) {
  auto p = packageBytes();
  EXPECT_EQ(unsealed(p), "inner archive");
  EXPECT_EQ(unsealed(p, "correct horse batterz").substr(0, 6), "error:");
  memoryAccess file(p);
  EXPECT_EQ(readComment(file), note);
}

// Cut anywhere, a package is refused, and the comment reader finds no comment in it.
TEST(unseal, refusesEveryCutOfAPackage) {
  auto whole = packageBytes();
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    std::vector<std::byte> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_EQ(unsealed(cut), "error: " + (size < entryLayout::localHeaderSize ? notPackage : damaged));
    memoryAccess file(cut);
    EXPECT_EQ(readComment(file), "");
  }
}

TEST(unseal, refusesHeaderValuesThatDoNotFitTheFile) {
  const size_t size = packageBytes().size();
  constexpr size_t compressedAt = 44 + 12;
  struct {
    const char* what;
    std::function<void(std::vector<std::byte>&)> harm;
    std::string outcome;
  } cases[] = {
      {"untouched", [](auto&) {}, "inner archive"},
      {"local signature", [](auto& p) { put32(p, 0, zip::centralSignature); }, "error: " + notPackage},
      {"method deflate", [](auto& p) { put16(p, 8, zip::methodDeflate); }, "error: " + notPackage},
      {"name length at its most", [](auto& p) { put16(p, 26, 0xFFFF); }, "error: " + damaged},
      {"extra length at its most", [](auto& p) { put16(p, 28, 0xFFFF); }, "error: " + damaged},
      {"extra field shorter than a zip64 field", [](auto& p) { put16(p, 28, 19); }, "error: " + notPackage},
      {"no extra field", [](auto& p) { put16(p, 28, 0); }, "error: " + notPackage},
      {"compressed size at its most", [](auto& p) { put64(p, compressedAt, ~uint64_t{0}); },
       "error: " + damaged},
      {"compressed size smaller than salt, value and code", [](auto& p) { put64(p, compressedAt, 27); },
       "error: " + damaged},
      {"compressed size one past the file",
       [&](auto& p) { put64(p, compressedAt, size - entryLayout::saltOffset + 1); }, "error: " + damaged},
      {"compressed size one short", [](auto& p) { put64(p, compressedAt, innerArchive().size() + 27); },
       "error: " + damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = packageBytes();
    c.harm(p);
    EXPECT_EQ(unsealed(p), c.outcome);
  }
}

// The data opens, but what follows the code must be what the writer put there.
TEST(unseal, refusesAGarbledTrailer) {
  struct {
    const char* what;
    std::function<void(std::vector<std::byte>&, const trailer&)> harm;
  } cases[] = {
      {"a byte after the comment", [](auto& p, auto&) { p.push_back(std::byte{0}); }},
      {"comment length one more", [](auto& p, auto& t) { put16(p, t.end + 20, note.size() + 1); }},
      {"comment length one less", [](auto& p, auto& t) { put16(p, t.end + 20, note.size() - 1); }},
      {"end record signature", [](auto& p, auto& t) { put32(p, t.end, 0); }},
      {"locator signature", [](auto& p, auto& t) { put32(p, t.locator, 0); }},
      {"locator one byte early", [](auto& p, auto& t) { put64(p, t.locator + 8, t.end64 - 1); }},
      {"locator one byte late", [](auto& p, auto& t) { put64(p, t.locator + 8, t.end64 + 1); }},
      {"locator past the end", [](auto& p, auto& t) { put64(p, t.locator + 8, uint64_t{1} << 62); }},
      {"zip64 end record signature", [](auto& p, auto& t) { put32(p, t.end64, 0); }},
      {"zip64 directory offset", [](auto& p, auto& t) { put64(p, t.end64 + 48, t.directory + 1); }},
      {"zip64 directory size", [](auto& p, auto& t) { put64(p, t.end64 + 40, 100); }},
      {"central directory signature", [](auto& p, auto& t) { put32(p, t.directory, 0); }},
      {"authentication code", [](auto& p, auto& t) { p[t.code] ^= std::byte{1}; }},
      // The comment reader and unseal must agree on which record ends the package, and
      // readers of ZIP archives take the last one.
      {"an end record that ends the comment",
       [](auto& p, auto& t) {
         put16(p, t.end + 20, note.size() + zip::endSize);
         zip::byteWriter w;
         w.u32(zip::endSignature);
         w.append(std::vector<std::byte>(zip::endSize - 4));
         p.insert(p.end(), w.bytes.begin(), w.bytes.end());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = packageBytes();
    c.harm(p, trailer(p));
    EXPECT_EQ(unsealed(p), "error: " + damaged);
  }
}
