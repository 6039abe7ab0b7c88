// The NTFS reader against volumes made by Debian's mkntfs and ntfs-3g, with The Sleuth Kit's
// icat and ifind as the reference reader: every copy must equal icat's byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/ntfs.h"
#include "base/text.h"
#include "kit/ntfsimages.h"
#include "kit/scratch.h"

namespace {

std::string readAll(ntfsData& d) {
  std::string out;
  std::vector<std::byte> buf(100000);  // not a multiple of a cluster, on purpose
  for (;;) {
    readResult r = d.read(buf);
    out.append(reinterpret_cast<const char*>(buf.data()), r.n);
    if (r.err) {
      EXPECT_TRUE(atEnd(r.err)) << r.err->text();
      break;
    }
  }
  return out;
}

class ntfsImage : public testing::Test {
 protected:
  void SetUp() override {
    image = ntfsImages() + "/cases.img";
    auto disk = openFileAccess(image);
    ASSERT_TRUE(disk.has_value());
    auto v = ntfsVolume::open(std::shared_ptr<randomAccess>(std::move(*disk)));
    ASSERT_TRUE(v.has_value()) << v.error().text();
    volume = *v;
  }
  std::string icat(const std::string& address) { return ::icat(image, address); }
  std::string ifind(const std::string& path) { return ::ifind(image, path); }

  std::string image;
  std::shared_ptr<ntfsVolume> volume;
};

TEST_F(ntfsImage, copiesAsTheSleuthKitDoes) {
  struct fileCase {
    const char* asked;   // as a collector asks for it
    const char* stored;  // as fls names it, for ifind
    const char* stream;
  } cases[] = {
      {"Fragmented.bin", "/Fragmented.bin", ""},
      {"Packed\\Text.log", "/Packed/Text.log", ""},
      {"Sparse.bin", "/Sparse.bin", ""},
      {"Streams.txt", "/Streams.txt", "Zone.Identifier"},
      {"Streams.txt", "/Streams.txt", ""},
      {"windows\\system32\\CONFIG\\system", "/Windows/System32/config/SYSTEM", ""},
      {"/Linked.dat", "/Linked.dat", ""},
      {"Notes-😀𝄞.txt", "/Notes-😀𝄞.txt", ""},
      {"notes-😀𝄞.TXT", "/Notes-😀𝄞.txt", ""},
      {"ärger.txt", "/Ärger.TXT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    auto found = volume->find(c.asked);
    ASSERT_TRUE(found.has_value()) << found.error().text();
    std::string entry = ifind(c.stored);
    EXPECT_EQ(std::to_string(*found), entry);
    auto data = volume->data(*found, c.stream);
    ASSERT_TRUE(data.has_value()) << data.error().text();
    std::string want = icat(streamAddress(image, entry, c.stream));
    ASSERT_FALSE(want.empty());
    std::string got = readAll(**data);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_EQ((*data)->size(), static_cast<int64_t>(want.size()));
  }
}

TEST_F(ntfsImage, copiesTheFileTableWhole) {
  auto mft = volume->data(0);
  ASSERT_TRUE(mft.has_value());
  std::string want = icat("0");
  EXPECT_GT(volume->entryCount(), 3000u);
  EXPECT_EQ(static_cast<int64_t>(want.size()), (*mft)->size());
  EXPECT_TRUE(readAll(**mft) == want);
}

// Windows may keep a file's valid data length below its size (space set aside and written
// later): past that length the file reads as zeros, whatever old bytes its clusters hold.
TEST_F(ntfsImage, readsZerosPastTheValidDataLength) {
  uint64_t entry = *volume->find("Fragmented.bin");
  std::string original = icat(std::to_string(entry));
  ASSERT_GT(original.size(), 200000u);
  volumeBytes v = readImage(image);
  uint64_t validAt = v.attribute(entry, 0x80) + 56;
  // A sector's last two bytes are the fixup's: the mended field must lie elsewhere.
  uint64_t inSector = (validAt - v.record(entry)) % 512;
  ASSERT_TRUE(inSector + 8 <= 510) << inSector;
  const uint64_t valid = 123457;  // within a cluster, within a run
  for (int i = 0; i < 8; i++) v.at(validAt + i) = static_cast<uint8_t>(valid >> (8 * i));
  scratchFolder dir;
  std::string mended = dir.file("mended.img");
  {
    auto out = osFile::createNew(mended);
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->writeAll(v.all).has_value());
  }

  auto disk = openFileAccess(mended);
  ASSERT_TRUE(disk.has_value());
  auto opened = ntfsVolume::open(std::shared_ptr<randomAccess>(std::move(*disk)));
  ASSERT_TRUE(opened.has_value());
  auto data = (*opened)->data(entry);
  ASSERT_TRUE(data.has_value());
  std::string got = readAll(**data);
  EXPECT_TRUE(got == ::icat(mended, std::to_string(entry)));
  ASSERT_EQ(got.size(), original.size());
  EXPECT_TRUE(got.compare(0, valid, original, 0, valid) == 0);
  EXPECT_EQ(got.find_first_not_of('\0', valid), std::string::npos);
  EXPECT_NE(original.find_first_not_of('\0', valid), std::string::npos);
}

TEST_F(ntfsImage, findsTheFirstAllocatedByteOfASparseStream) {
  auto data = volume->data(*volume->find("Sparse.bin"));
  ASSERT_TRUE(data.has_value());
  auto first = (*data)->firstAllocated();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 0);
  // From the middle of the hole on, as the journal's copy reads.
  ASSERT_TRUE((*data)->seek(2 << 20).has_value());
  std::string tail = readAll(**data);
  std::string whole = icat(ifind("/Sparse.bin"));
  EXPECT_TRUE(tail == whole.substr(2 << 20));
}

TEST_F(ntfsImage, describesEntriesForTheTimeline) {
  auto linked = volume->find("Linked.dat");
  ASSERT_TRUE(linked.has_value());
  auto e = volume->entry(*linked);
  ASSERT_TRUE(e.has_value()) << e.error().text();
  EXPECT_TRUE(e->inUse);
  EXPECT_FALSE(e->directory);
  std::vector<std::string> names;
  for (const auto& n : e->names) names.push_back(n.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Linked.dat"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "SYSTEM"), names.end());
  EXPECT_NE(e->standard.created, 0u);

  auto streams = volume->entry(*volume->find("Streams.txt"));
  ASSERT_TRUE(streams.has_value());
  EXPECT_EQ(streams->streams, std::vector<std::string>{"Zone.Identifier"});

  auto folder = volume->entry(*volume->find("Windows\\System32"));
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->directory);
  ASSERT_FALSE(folder->names.empty());
  EXPECT_EQ(folder->names[0].parent, *volume->find("Windows"));
}

TEST_F(ntfsImage, saysWhatIsNotThere) {
  for (const char* path : {"Windows\\nothing", "Nope\\SYSTEM", "Sparse.bin\\inside"}) {
    SCOPED_TRACE(path);
    auto found = volume->find(path);
    ASSERT_FALSE(found.has_value());
  }
  EXPECT_TRUE(volume->find("Windows\\nothing").error().notFound());
  auto stream = volume->data(*volume->find("Streams.txt"), "Absent");
  ASSERT_FALSE(stream.has_value());
  EXPECT_TRUE(stream.error().notFound());
}

TEST(ntfsVolume, refusesWhatIsNotNTFS) {
  std::vector<std::byte> zeros(1 << 20);
  auto v = ntfsVolume::open(std::make_shared<memoryAccess>(zeros));
  EXPECT_FALSE(v.has_value());
}

}  // namespace
