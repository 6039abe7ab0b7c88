// The registry's files read raw from a volume made by mkntfs and ntfs-3g, opened as an image
// file where Windows opens \\.\C:, with icat as the reference for every stored byte.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>

#include "collect/primitives.h"
#include "collectors/scanner/fullsources.h"
#include "collectors/scanner/rawregistry.h"
#include "kit/ntfsimages.h"
#include "sys/file.h"

namespace {

const std::string device = "\\\\.\\C:";

volumeOpener imageOpener(const std::string& image) {
  return [image](const std::string&) { return openFileAccess(image); };
}

std::map<std::string, std::string> sourcesOfBob() {
  windowsPlace at =
      placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
  return rawRegistrySources(at, {{"PC\\bob", "C:\\Users\\bob", "S-1-5-21-1-1001"}});
}

TEST(rawRegistry, copiesEveryFileTheVolumeHasAsIcatReadsIt) {
  std::string image = ntfsImages() + "/cases.img";
  auto sources = sourcesOfBob();
  sources["NTUSER-eve.DAT"] = "D:\\Users\\eve\\NTUSER.DAT";  // another volume: left for the tools
  collection c;
  std::set<std::string> done = copyRegistryRaw(*c.s, {sources, device, imageOpener(image)});
  EXPECT_EQ(c.notes(), std::vector<std::string>{});

  const std::map<std::string, std::string> present = {
      {"SYSTEM", "/Windows/System32/config/SYSTEM"},
      {"SYSTEM.LOG1", "/Windows/System32/config/SYSTEM.LOG1"},
      {"SYSTEM.LOG2", "/Windows/System32/config/SYSTEM.LOG2"},
      {"SOFTWARE", "/Windows/System32/config/SOFTWARE"},
      {"SAM", "/Windows/System32/config/SAM"},
      {"SECURITY", "/Windows/System32/config/SECURITY"},
      {"DEFAULT", "/Windows/System32/config/DEFAULT"},
      {"Amcache.hve", "/Windows/AppCompat/Programs/Amcache.hve"},
      {"Amcache.hve.LOG1", "/Windows/AppCompat/Programs/Amcache.hve.LOG1"},
      {"SRUDB.dat", "/Windows/System32/sru/SRUDB.dat"},
      {"NTUSER-bob.DAT", "/Users/bob/NTUSER.DAT"},
      {"NTUSER-bob.DAT.LOG1", "/Users/bob/ntuser.dat.LOG1"},
      {"UsrClass-bob.dat", "/Users/bob/AppData/Local/Microsoft/Windows/UsrClass.dat"},
  };
  auto entries = c.packaged();
  std::set<std::string> stored;
  for (const auto& [name, bytes] : entries) stored.insert(name);
  std::set<std::string> want;
  for (const auto& [name, path] : present) {
    want.insert("registry/" + name);
    EXPECT_TRUE(entries["registry/" + name] == icat(image, ifind(image, path))) << name;
  }
  EXPECT_EQ(stored, want);
  EXPECT_GT(entries["registry/SOFTWARE"].size(), 200000u);
  for (const item& i : c.r->b->items()) {
    if (i.Path == "registry/SYSTEM") {
      EXPECT_EQ(i.Source, "\\\\.\\C:\\Windows\\System32\\config\\SYSTEM");
    }
  }

  // Done: the copied and the absent (SYSTEM.LOG, NTUSER-bob.DAT.LOG2, ...); not the other volume's.
  std::set<std::string> all;
  for (const auto& [name, path] : sources) all.insert(name);
  all.erase("NTUSER-eve.DAT");
  EXPECT_EQ(done, all);
}

TEST(rawRegistry, withoutTheVolumeOneNoteAndEverythingIsLeftForTheTools) {
  collection c;
  volumeOpener refused = [](const std::string& d) -> result<std::unique_ptr<randomAccess>> {
    return std::unexpected(error{"open", d, 5, "Access is denied."});
  };
  std::set<std::string> done = copyRegistryRaw(*c.s, {sourcesOfBob(), device, refused});
  EXPECT_EQ(c.notes(),
            std::vector<std::string>{
                "\\\\.\\C: could not be read raw (administrator rights are needed): Access is denied.; "
                "the registry files are copied through the system's tools"});
  EXPECT_EQ(done, std::set<std::string>{});
  EXPECT_EQ(c.entryNames(), std::vector<std::string>{});
}

// The image as a live disk: the moment the hive's data is read, Windows writes its record.
class liveDisk : public randomAccess {
 public:
  liveDisk(std::vector<std::byte> bytes, std::string_view data, size_t recordAt)
      : bytes_(std::move(bytes)), data_(data), recordAt_(recordAt) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override {
    std::lock_guard lock(mu_);
    size_t n = std::min(buf.size(), bytes_.size() - std::min<size_t>(bytes_.size(), offset));
    std::memcpy(buf.data(), bytes_.data() + offset, n);
    std::string_view got(reinterpret_cast<const char*>(buf.data()), n);
    // A byte of the standard information's times, far from the sector ends the fixups guard.
    // A read of the data itself, not of a file table record ("FILE") that holds a copy of it.
    if (!got.starts_with("FILE") && got.find(data_) != std::string_view::npos)
      bytes_[recordAt_ + 0x60] ^= std::byte{1};
    return n;
  }
  result<int64_t> size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::mutex mu_;
  std::vector<std::byte> bytes_;
  std::string data_;
  size_t recordAt_;
};

TEST(rawRegistry, aFileWhoseRecordChangesWhileItIsReadIsKeptAsReadWithANote) {
  std::string image = ntfsImages() + "/cases.img";
  std::string system = icat(image, ifind(image, "/Windows/System32/config/SYSTEM"));
  std::string table = icat(image, "0");
  size_t index = std::stoul(ifind(image, "/Windows/System32/config/SYSTEM"));
  std::string record = table.substr(index * 1024, 1024);
  auto bytes = readWhole(image);
  std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t recordAt = whole.find(record);
  ASSERT_NE(recordAt, std::string_view::npos);

  collection c;
  auto disk = std::make_shared<liveDisk>(std::move(bytes), system.substr(0, 40), recordAt);
  volumeOpener open = [&](const std::string&) -> result<std::unique_ptr<randomAccess>> {
    struct shared : randomAccess {
      std::shared_ptr<randomAccess> d;
      result<size_t> readAt(int64_t o, std::span<std::byte> b) override { return d->readAt(o, b); }
      result<int64_t> size() override { return d->size(); }
    };
    auto s = std::make_unique<shared>();
    s->d = disk;
    return std::unique_ptr<randomAccess>(std::move(s));
  };
  copyRegistryRaw(*c.s, {{{"SYSTEM", "C:\\Windows\\System32\\config\\SYSTEM"}}, device, open});
  EXPECT_EQ(c.notes(),
            std::vector<std::string>{"\\\\.\\C:\\Windows\\System32\\config\\SYSTEM changed while it "
                                     "was copied; it is kept as it was read"});
  EXPECT_TRUE(c.packaged()["registry/SYSTEM"] == system);
}

}  // namespace
