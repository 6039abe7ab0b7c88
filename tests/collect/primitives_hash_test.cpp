#include <gtest/gtest.h>

#include "collect/filehash.h"
#include "collect/primitives.h"

using namespace std::chrono;

void PrintTo(const hashes& h, std::ostream* os) {
  *os << "{" << h.MD5 << ", " << h.SHA1 << ", " << h.SHA256 << "}";
}

namespace {

const hashes abc{"900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"};
const hashes abd{"4911e516e5aa21d327512e0c8b197616", "cb4cc28df0fdbe0ecf9d9662e294b118092a5735",
                 "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9"};
const hashes abcd{"e2fc714c4727ee9395f324cd2e7f331f", "81fe8bfe87576c3ecb22426f8e57847382917acf",
                  "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589"};

fileStat infoOf(const std::string& path) {
  auto info = statPath(path);
  EXPECT_TRUE(info.has_value()) << path;
  return info.value_or(fileStat{});
}

}  // namespace

// The cache is proved by changing the content behind its back: a file rewritten with the same
// size and time gives the old digests, because it was not read again.
TEST(Hash, ReadsEachVersionOfAFileOnce) {
  collection col;
  auto t1 = sys_days{2023y / 1 / 2} + 3h + 400ns;  // Windows keeps times in steps of 100 ns
  auto t2 = t1 + 1s;
  std::string path = col.put("tool.exe", "abc", t1);
  EXPECT_EQ(hash(*col.r, path, infoOf(path)), abc);
  EXPECT_EQ(col.r->hashes.size(), 1u);
  EXPECT_TRUE(
      col.r->hashes.contains(strf("%s|3|%lld", path.c_str(), static_cast<long long>(nanosSince1970(t1)))));

  struct {
    const char* what;
    std::string data;
    fileTime modified;
    hashes want;
  } changes[] = {
      {"same size and time: cached", "abd", t1, abc},
      {"new time: read again", "abd", t2, abd},
      {"new size: read again", "abcd", t2, abcd},
      {"the first version once more: cached", "abd", t1, abc},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    col.put("tool.exe", c.data, c.modified);
    EXPECT_EQ(hash(*col.r, path, infoOf(path)), c.want);
  }
  EXPECT_EQ(col.r->hashes.size(), 3u);
}

TEST(Hash, GivesEmptyTextsAndKeepsNothingWhenTheFileIsNotHashed) {
  struct {
    const char* what;
    std::function<std::pair<std::string, fileStat>(collection&)> plant;
    int64_t largest;
  } cases[] = {
      {"a file of 200 MB",
       [](collection& col) {
         std::string path = col.putSparse("big.iso", 200LL << 20);
         return std::pair(path, infoOf(path));
       },
       hashLargest},
      // A small stand-in for a file that passed 128 MB after its information was taken.
      {"a file that grew past the bound",
       [](collection& col) {
         std::string path = col.put("growing.log", "12345678");
         fileStat before = infoOf(path);
         col.put("growing.log", "123456789");
         return std::pair(path, before);
       },
       8},
      {"a missing file",
       [](collection& col) {
         fileStat info;
         info.size = 3;
         info.regular = true;
         return std::pair(col.at("gone.exe"), info);
       },
       hashLargest},
      {"a folder",
       [](collection& col) {
         std::string path = col.folder("dir");
         return std::pair(path, infoOf(path));
       },
       hashLargest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collection col;
    auto [path, info] = c.plant(col);
    EXPECT_EQ(hash(*col.r, path, info, c.largest), hashes{});
    EXPECT_TRUE(col.r->hashes.empty());
  }
}

TEST(Hash, OnlyTheRunsStopBreaksADigest) {
  collection col;
  std::string path = col.put("tool.exe", "abc");
  col.s->stop.request_stop();
  EXPECT_EQ(hash(*col.r, path, infoOf(path)), abc);
  col.put("other.exe", "abd");
  col.r->closeStopAll();
  EXPECT_EQ(hash(*col.r, col.at("other.exe"), infoOf(col.at("other.exe"))), hashes{});
  EXPECT_EQ(col.r->hashes.size(), 1u);
}
