// A $MFT copied out alone, read against the volume it came from: every entry must say the
// same either way, down to the attributes' numbers and the sizes the records state.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "access/mftfile.h"
#include "access/ntfs.h"
#include "kit/ntfsimages.h"
#include "kit/scratch.h"

namespace {

auto named(const ntfsName& n) {
  return std::tie(n.name, n.parent, n.parentSequence, n.space, n.times.created, n.times.modified,
                  n.times.changed, n.times.accessed, n.fileFlags, n.attribute);
}

auto attribute(const ntfsAttribute& a) {
  return std::tie(a.type, a.id, a.name, a.resident, a.firstVcn, a.size);
}

}  // namespace

TEST(mftFile, saysWhatTheVolumeSaysOfEveryEntry) {
  scratchFolder dir;
  for (const char* image : {"cases.img", "lists.img"}) {
    SCOPED_TRACE(image);
    std::string path = ntfsImages() + "/" + image;
    std::string copy = dir.file("mft");
    std::string bytes = icat(path, "0");
    std::ofstream(copy, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto disk = openFileAccess(path);
    ASSERT_TRUE(disk.has_value());
    auto volume = ntfsVolume::open(std::shared_ptr<randomAccess>(std::move(*disk)));
    ASSERT_TRUE(volume.has_value()) << volume.error().text();
    auto file = openFileAccess(copy);
    ASSERT_TRUE(file.has_value());
    auto table = mftFile::open(std::shared_ptr<randomAccess>(std::move(*file)));
    ASSERT_TRUE(table.has_value()) << table.error().text();
    ASSERT_EQ((*table)->entryCount(), (*volume)->entryCount());
    EXPECT_EQ((*table)->claimedCount(), (*table)->entryCount());

    int withAttributes = 0, extensions = 0;
    for (uint64_t i = 0; i < (*table)->entryCount(); i++) {
      SCOPED_TRACE(i);
      auto v = (*volume)->entry(i);
      auto m = (*table)->entry(i);
      ASSERT_EQ(v.has_value(), m.has_value());
      if (!v) continue;
      EXPECT_EQ(
          std::tie(m->sequence, m->inUse, m->directory, m->extension, m->damaged, m->base, m->recordFlags),
          std::tie(v->sequence, v->inUse, v->directory, v->extension, v->damaged, v->base, v->recordFlags));
      EXPECT_EQ(std::tie(m->standard.created, m->standard.modified, m->standard.changed, m->standard.accessed,
                         m->fileFlags, m->owner),
                std::tie(v->standard.created, v->standard.modified, v->standard.changed, v->standard.accessed,
                         v->fileFlags, v->owner));
      // The library sizes the unnamed stream from the volume; without it, the record does.
      EXPECT_EQ(m->size, v->size);
      EXPECT_EQ(m->streams, v->streams);
      ASSERT_EQ(m->names.size(), v->names.size());
      for (size_t n = 0; n < m->names.size(); n++) EXPECT_EQ(named(m->names[n]), named(v->names[n]));
      ASSERT_EQ(m->attributes.size(), v->attributes.size());
      for (size_t a = 0; a < m->attributes.size(); a++)
        EXPECT_EQ(attribute(m->attributes[a]), attribute(v->attributes[a]));
      withAttributes += !m->attributes.empty();
      extensions += m->extension;
    }
    EXPECT_GT(withAttributes, 30);
    if (std::string(image) == "lists.img") {
      EXPECT_GT(extensions, 1);
    }
  }
}
