// The file table step against a volume made by mkntfs and ntfs-3g, opened as an image file
// where Windows opens \\.\C:, with icat as the reference for every stored byte.
#include <gtest/gtest.h>

#include "collect/primitives.h"
#include "collectors/files/filetable.h"
#include "kit/ntfsimages.h"

namespace {

const std::string device = "\\\\.\\C:";

volumeOpener imageOpener(const std::string& image) {
  return [image](const std::string& asked) -> result<std::unique_ptr<randomAccess>> {
    EXPECT_EQ(asked, device);
    return openFileAccess(image);
  };
}

TEST(fileTable, storesTheFileTableAsIcatReadsIt) {
  std::string image = ntfsImages() + "/cases.img";
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "default");
    options o;
    o.full = full;
    collection c(o);
    collectFileTable(*c.s, device, imageOpener(image));
    EXPECT_EQ(c.notes(), std::vector<std::string>{});
    auto entries = c.packaged();
    EXPECT_TRUE(entries["ntfs/$MFT"] == icat(image, "0"));
    // mkntfs makes no change journal, and ntfs-3g keeps none: -full finds only the log.
    EXPECT_EQ(entries.count("ntfs/$LogFile"), full ? 1u : 0u);
    if (full) {
      EXPECT_TRUE(entries["ntfs/$LogFile"] == icat(image, "2"));
    }
    EXPECT_EQ(entries.count("ntfs/$J"), 0u);
  }
}

TEST(fileTable, oneNoteAndNothingElseWhenTheVolumeCannotBeRead) {
  std::vector<std::byte> notNtfs(1 << 20, std::byte{0x5a});
  struct refusal {
    const char* what;
    volumeOpener open;
    const char* noteStart;
  } cases[] = {
      {"no rights",
       [](const std::string& d) -> result<std::unique_ptr<randomAccess>> {
         return std::unexpected(error{"open", d, 5, "Access is denied."});
       },
       "\\\\.\\C: could not be read raw (administrator rights are needed): Access is denied."},
      {"not NTFS",
       [&](const std::string&) -> result<std::unique_ptr<randomAccess>> {
         return std::unique_ptr<randomAccess>(std::make_unique<memoryAccess>(notNtfs));
       },
       "\\\\.\\C: is no NTFS volume that could be read: "},
  };
  for (const auto& r : cases) {
    SCOPED_TRACE(r.what);
    options o;
    o.full = true;
    collection c(o);
    collectFileTable(*c.s, device, r.open);
    ASSERT_EQ(c.notes().size(), 1u);
    EXPECT_TRUE(c.notes()[0].starts_with(r.noteStart)) << c.notes()[0];
    EXPECT_EQ(c.entryNames(), std::vector<std::string>{});
  }
}

TEST(fileTable, staysWithinThePackageLimit) {
  std::string image = ntfsImages() + "/cases.img";
  collection c({}, 1 << 20);
  collectFileTable(*c.s, device, imageOpener(image));
  ASSERT_EQ(c.notes().size(), 1u);
  EXPECT_NE(c.notes()[0].find("size limit reached"), std::string::npos) << c.notes()[0];
  auto items = c.r->b->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Truncated, "size limit reached");
  EXPECT_LE(items[0].Size, 1 << 20);
}

}  // namespace
