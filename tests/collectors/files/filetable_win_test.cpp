// The file table step under Wine, for real: the fixture ntfsVolume links the prefix's raw
// C: device to a volume made by mkntfs and ntfs-3g, and icat's copies of it are the
// reference (both made by tests/access/link-volume.sh).
#include <gtest/gtest.h>

#include "collect/primitives.h"
#include "collectors/files/filetable.h"
#include "kit/testpaths.h"
#include "sys/volume.h"

namespace {

std::string reference(const std::string& name) {
  auto bytes = readWhole(std::string("Z:") + QUILLMOR_TESTS_FOLDER + "/../build/ntfs-images/" + name);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(fileTableWin, readsTheRawVolumeOfTheWindowsFolder) {
  options o;
  o.full = true;
  collection c(o);
  stepFileTable(*c.s);
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  auto entries = c.packaged();
  EXPECT_EQ(entries["ntfs/$MFT"].size(), reference("cases.mft").size());
  EXPECT_TRUE(entries["ntfs/$MFT"] == reference("cases.mft"));
  EXPECT_TRUE(entries["ntfs/$LogFile"] == reference("cases.logfile"));
}

TEST(fileTableWin, oneNoteWithoutTheDevice) {
  collection c;
  collectFileTable(*c.s, "\\\\.\\Y:", openVolume);
  ASSERT_EQ(c.notes().size(), 1u);
  EXPECT_TRUE(c.notes()[0].starts_with("\\\\.\\Y: could not be read raw (administrator rights are needed): "))
      << c.notes()[0];
  EXPECT_EQ(c.entryNames(), std::vector<std::string>{});
}

}  // namespace
