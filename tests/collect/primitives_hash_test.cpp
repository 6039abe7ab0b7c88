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

namespace {

const hashes programSums{"0566f6139e47196301b5d5fdf29ed6eb", "60e9ec59a93312f14ed507dc36108a12fde167a4",
                         "0c1ef72f6accadbd8a0d4077276ece49a8f5126240a3e67e1e20f3b139075314"};
const hashes textSums{"a8db60ca555f48cfe3cb374a68d47177", "ed0670d2b93bac8f82fc2f588e21ab22f857e9d7",
                      "9d0a17aacd9201e5c09b18fcb31b2510a5447e90a5cdad752a2fcb388be5f687"};
const hashes oneByteSums{"69691c7bdcc3ce6d5d8a1361f22d04ac", "c63ae6dd4fc9f9dda66970e827d13f7c73fe841c",
                         "08f271887ce94707da822d5263bae19d5519cb3614e0daedc4c7ce5dab7473f1"};
const hashes emptySums{"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
                       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};

}  // namespace

// The file is removed as soon as its head has been looked at: the digests can then only come
// from the open that read the head.
TEST(HashWithHead, GivesTheHeadAndTheDigestsWhenWantedThroughOneOpen) {
  struct {
    const char* what;
    std::string data;
    bool byName;  // wanted whatever the head; otherwise only for a program's "MZ"
    int64_t largest;
    std::string head;
    hashes want;
  } cases[] = {
      {"a program", "MZ is a program", false, hashLargest, "MZ", programSums},
      {"text, not wanted", "ab is text", false, hashLargest, "ab", {}},
      {"text wanted by its name", "ab is text", true, hashLargest, "ab", textSums},
      {"shorter than the head", "M", true, hashLargest, "M", oneByteSums},
      {"empty", "", true, hashLargest, "", emptySums},
      {"larger than the bound", "MZ is a program", false, 8, "MZ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collection col;
    std::string path = col.put("file.bin", c.data);
    std::vector<std::string> seen;
    headAndHashes got = hashWithHead(
        *col.r, pathOf(path), infoOf(path), 2,
        [&](std::string_view head) {
          seen.emplace_back(head);
          EXPECT_TRUE(removeFile(path).has_value());
          return c.byName || head == "MZ";
        },
        c.largest);
    EXPECT_EQ(got.head, c.head);
    EXPECT_EQ(got.sums, c.want);
    EXPECT_EQ(seen, std::vector<std::string>{c.head});
    EXPECT_EQ(col.r->hashes.size(), c.want == hashes{} ? 0u : 1u);
  }
}

TEST(HashWithHead, ReadsTheHeadOfAFileWhoseDigestsAreKnown) {
  collection col;
  auto t = sys_days{2024y / 5 / 6} + 7h;
  std::string path = col.put("tool.exe", "MZ is a program", t);
  EXPECT_EQ(hash(*col.r, path, infoOf(path)), programSums);
  col.put("tool.exe", "ZM is a program", t);
  headAndHashes got =
      hashWithHead(*col.r, pathOf(path), infoOf(path), 2, [](std::string_view) { return true; });
  EXPECT_EQ(got.head, "ZM");
  EXPECT_EQ(got.sums, programSums);
  // Gone since: no head, and only the digests that were kept.
  fileStat info = infoOf(path);
  ASSERT_TRUE(removeFile(path).has_value());
  for (const auto& [name, want] : {std::pair{path, programSums}, std::pair{col.at("other.exe"), hashes{}}}) {
    SCOPED_TRACE(name);
    got = hashWithHead(*col.r, pathOf(name), info, 2, [](std::string_view head) { return head.empty(); });
    EXPECT_EQ(got.head, "");
    EXPECT_EQ(got.sums, want);
  }
}
