#include "package/bundle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "kit/scratch.h"
#include "kit/stalling.h"
#include "kit/ziptest.h"
#include "package/crypto.h"
#include "package/unseal.h"
#include "sys/randomaccess.h"

using namespace std::chrono;

namespace {
constexpr const char* password = "correct horse battery";

// A source that hands out its text in pieces of at most `piece` bytes.
class textSource : public source {
 public:
  explicit textSource(std::string text, size_t piece = 1 << 20) : text_(std::move(text)), piece_(piece) {}
  readResult read(std::span<std::byte> buf) override {
    if (at_ == text_.size()) return {0, endOfData()};
    size_t n = std::min({buf.size(), piece_, text_.size() - at_});
    std::memcpy(buf.data(), text_.data() + at_, n);
    at_ += n;
    return {n, std::nullopt};
  }

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

struct inner {
  std::vector<std::byte> bytes;
  memoryAccess access{bytes};
  std::optional<zipReader> reader;
};

// Decrypts a finished package and opens its inner archive.
std::unique_ptr<inner> openInner(const std::string& path) {
  auto f = osFile::openRead(path);
  EXPECT_TRUE(f.has_value());
  memorySink plain;
  EXPECT_TRUE(unseal(*f, password, plain).has_value());
  auto in = std::make_unique<inner>();
  in->bytes = std::move(plain.data);
  in->access = memoryAccess(in->bytes);
  auto r = zipReader::open(in->access);
  EXPECT_TRUE(r.has_value());
  if (r) in->reader.emplace(std::move(*r));
  return in;
}

std::shared_ptr<bundle> open(const scratchFolder& dir, int64_t limit = 64 << 20) {
  auto b = openBundle(dir.path(), "evidence.zip", password, limit);
  EXPECT_TRUE(b.has_value()) << (b ? "" : b.error().text());
  return b ? *b : nullptr;
}

status addText(bundle& b, std::string_view name, std::string text, std::optional<timePoint> modified = {}) {
  return b.add(name, "C:\\src", modified, {}, std::make_shared<textSource>(std::move(text)));
}
}  // namespace

TEST(Bundle, NamesAreCleanAndUniqueWithoutRegardToCase) {
  scratchFolder dir;
  auto b = open(dir);
  for (const char* name : {"a.txt", "A.TXT", "a.txt", "logs\\..\\x?.log"})
    ASSERT_TRUE(addText(*b, name, "x"));
  std::vector<std::string> paths;
  for (const auto& i : b->items()) paths.push_back(i.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "A.TXT.2", "a.txt.3", "logs/x_.log"}));
  ASSERT_TRUE(b->close("note"));
  auto in = openInner(dir.file("evidence.zip"));
  ASSERT_EQ(in->reader->entries().size(), 4u);
  EXPECT_EQ(in->reader->entries()[1].name, "A.TXT.2");
}

TEST(Bundle, NamesStayUniqueInAnyOrderOfAdds) {
  struct {
    std::vector<std::string> added;
    std::vector<std::string> given;
  } cases[] = {
      {{"a.txt", "a.txt", "a.txt.2"}, {"a.txt", "a.txt.2", "a.txt.2.2"}},
      {{"a.txt.2", "a.txt", "a.txt"}, {"a.txt.2", "a.txt", "a.txt.3"}},
      {{"a.txt", "A.txt.2", "a.txt", "a.txt"}, {"a.txt", "A.txt.2", "a.txt.3", "a.txt.4"}},
  };
  for (const auto& c : cases) {
    scratchFolder dir;
    auto b = open(dir);
    for (const auto& name : c.added) ASSERT_TRUE(addText(*b, name, name));
    std::vector<std::string> paths;
    for (const auto& i : b->items()) paths.push_back(i.Path);
    EXPECT_EQ(paths, c.given);
    ASSERT_TRUE(b->close(""));
    auto in = openInner(dir.file("evidence.zip"));
    ASSERT_EQ(in->reader->entries().size(), c.given.size());
    for (size_t i = 0; i < c.given.size(); ++i) EXPECT_EQ(readEntry(*in->reader, i).value(), c.added[i]);
  }
}

TEST(Bundle, ANameThatCannotBeAnEntryLosesOnlyThatEntry) {
  scratchFolder dir;
  auto b = open(dir);
  // 600 parts of 120 bytes each stay 120 bytes long after cleaning: 72,600 bytes in all.
  std::string longName;
  for (int i = 0; i < 600; ++i) longName += std::string(120, 'p') + "/";
  longName += "x.txt";
  auto refused = addText(*b, longName, "lost");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(startsWith(refused.error().text(), "entry name too long (72605 bytes)"));
  EXPECT_FALSE(addText(*b, "..", "no name").has_value());
  ASSERT_TRUE(addText(*b, "kept.txt", "kept"));
  ASSERT_TRUE(b->close(""));
  auto in = openInner(dir.file("evidence.zip"));
  ASSERT_EQ(in->reader->entries().size(), 1u);
  EXPECT_EQ(in->reader->entries()[0].name, "kept.txt");
}

TEST(Bundle, ManifestRecordsSizeDigestTimeAndSource) {
  scratchFolder dir;
  auto b = open(dir);
  ASSERT_TRUE(addText(*b, "old.log", "abc", sys_days{1979y / 6 / 1} + 12h));
  ASSERT_TRUE(addText(*b, "new.log", "abc", sys_days{2024y / 5 / 1} + 9h + 30min));
  auto items = b->items();
  EXPECT_EQ(items[0].Size, 3);
  EXPECT_EQ(items[0].SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(items[0].Modified, "1979-06-01T12:00:00Z");  // kept, though the entry carries no time
  EXPECT_EQ(items[1].Modified, "2024-05-01T09:30:00Z");
  nlohmann::ordered_json j = items[1];
  EXPECT_EQ(j.dump(), R"({"path":"new.log","source":"C:\\src","size":3,"sha256":")" + items[1].SHA256 +
                          R"(","modified":"2024-05-01T09:30:00Z"})");
  ASSERT_TRUE(b->close(""));
  auto in = openInner(dir.file("evidence.zip"));
  EXPECT_FALSE(in->reader->entries()[0].modified.has_value());
  EXPECT_EQ(readEntry(*in->reader, 1).value(), "abc");
}

TEST(Bundle, CompressedEndingsAreStored) {
  scratchFolder dir;
  auto b = open(dir);
  ASSERT_TRUE(addText(*b, "Report.GZ", logText(5000)));
  ASSERT_TRUE(addText(*b, "report.gzip", logText(5000)));
  ASSERT_TRUE(b->close(""));
  auto in = openInner(dir.file("evidence.zip"));
  EXPECT_EQ(in->reader->entries()[0].method, 0);
  EXPECT_EQ(in->reader->entries()[1].method, 8);
}

TEST(Bundle, SizeLimitKeepsWholePiecesAndRefusesTheNextEntry) {
  scratchFolder dir;
  // Copies go in pieces of 128 KiB: eight fill the limit, the ninth would pass it.
  auto b = open(dir, 1 << 20);
  auto added = b->add("big.bin", "", {}, {}, std::make_shared<textSource>(noise(3 << 20, 1)));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text(), "size limit reached");
  auto items = b->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Size, 1 << 20);
  EXPECT_EQ(items[0].Truncated, "size limit reached");
  EXPECT_EQ(addText(*b, "more.txt", "x").error().text(), "size limit reached");

  b->raiseLimit(1 << 20);
  EXPECT_TRUE(addText(*b, "after.txt", "x"));
  ASSERT_TRUE(b->close(""));
  auto in = openInner(dir.file("evidence.zip"));
  EXPECT_TRUE(readEntry(*in->reader, 0).value() == noise(3 << 20, 1).substr(0, 1 << 20));
}

TEST(Bundle, APieceThatWouldPassTheLimitIsNotSplit) {
  scratchFolder dir;
  auto b = open(dir, (1 << 20) + 100 * 1024);
  EXPECT_FALSE(b->add("big.bin", "", {}, {}, std::make_shared<textSource>(noise(3 << 20, 2))));
  EXPECT_EQ(b->items()[0].Size, 1 << 20);
  EXPECT_TRUE(addText(*b, "small.txt", "fits in the rest"));
}

TEST(Bundle, StalledOrStoppedSourceKeepsWhatCame) {
  scratchFolder dir;
  auto b = open(dir);
  auto stalled = std::make_shared<stallingSource>("x");
  auto added = b->add("slow.log", "C:\\slow.log", {}, {}, stalled, 30ms);
  EXPECT_EQ(added.error().text(), "no data for 30ms");
  auto stalled2 = std::make_shared<stallingSource>("x");
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  added = b->add("slow2.log", "", {}, stop.get_token(), stalled2, 1h);
  stopper.join();
  EXPECT_EQ(added.error().text(), "stopped");
  auto items = b->items();
  EXPECT_EQ(items[0].Size, 1);
  EXPECT_EQ(items[0].Truncated, "no data for 30ms");
  EXPECT_EQ(items[1].Truncated, "stopped");
  stalled->release();
  stalled2->release();
  EXPECT_TRUE(addText(*b, "next.txt", "still usable"));
  ASSERT_TRUE(b->close(""));
}

TEST(Bundle, JsonAndLinesFollowTheirRules) {
  scratchFolder dir;
  auto b = open(dir);
  nlohmann::ordered_json rec = {{"z", "<b>"}, {"a", 1}};
  ASSERT_TRUE(b->json("one.json", rec));
  ASSERT_TRUE(b->lines("many.jsonl", std::vector<nlohmann::ordered_json>{rec, rec}));
  ASSERT_TRUE(b->lines("none.jsonl", std::vector<nlohmann::ordered_json>{}));
  ASSERT_TRUE(b->close(""));
  auto in = openInner(dir.file("evidence.zip"));
  EXPECT_EQ(readEntry(*in->reader, 0).value(), "{\n \"z\": \"\\u003cb\\u003e\",\n \"a\": 1\n}\n");
  EXPECT_EQ(readEntry(*in->reader, 1).value(), "{\"z\":\"<b>\",\"a\":1}\n{\"z\":\"<b>\",\"a\":1}\n");
  EXPECT_EQ(readEntry(*in->reader, 2).value(), "");
}

TEST(Bundle, CloseRenamesAndHashesTheWholeFile) {
  scratchFolder dir;
  auto b = open(dir);
  EXPECT_TRUE(exists(dir.file("evidence.zip.partial")));
  ASSERT_TRUE(addText(*b, "a.txt", logText(100000)));
  auto closed = b->close("Made by a test.");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(exists(dir.file("evidence.zip.partial")));
  auto whole = readWhole(dir.file("evidence.zip"));
  EXPECT_EQ(closed->size, static_cast<int64_t>(whole.size()));
  auto sha = digest::hash(hashKind::sha256);
  sha->write(whole);
  EXPECT_EQ(closed->sha256, hexText(sha->sum().value()));
  EXPECT_EQ(addText(*b, "late.txt", "x").error().text(), "the package is closed");
}

TEST(Bundle, FailedOpenCloseAndAbandonLeaveTheRightFiles) {
  scratchFolder dir;
  auto first = open(dir);
  EXPECT_FALSE(openBundle(dir.path(), "evidence.zip", password, 1 << 20));  // the .partial exists
  EXPECT_TRUE(first->abandon());
  EXPECT_FALSE(exists(dir.file("evidence.zip.partial")));

  auto b = open(dir);
  ASSERT_TRUE(writeSmallFile(dir.file("evidence.zip"), {}));  // the final name is taken
  EXPECT_FALSE(b->close(""));
  EXPECT_TRUE(exists(dir.file("evidence.zip.partial")));
}

// The person's second Ctrl+C after the package was finished must not take it away.
TEST(Bundle, AbandonAfterCloseLeavesTheFinishedPackage) {
  scratchFolder dir;
  auto b = open(dir);
  ASSERT_TRUE(addText(*b, "a.txt", "kept"));
  auto closed = b->close("");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(b->abandon());
  ASSERT_TRUE(exists(dir.file("evidence.zip")));
  EXPECT_EQ(static_cast<int64_t>(readWhole(dir.file("evidence.zip")).size()), closed->size);
  EXPECT_EQ(readEntry(*openInner(dir.file("evidence.zip"))->reader, 0).value(), "kept");
  // Nor does a second close touch the file again.
  EXPECT_EQ(b->close("").error().text(), "the package is closed");
  EXPECT_TRUE(exists(dir.file("evidence.zip")));
}

TEST(Bundle, CloseAfterAbandonWritesNothing) {
  scratchFolder dir;
  auto b = open(dir);
  ASSERT_TRUE(addText(*b, "a.txt", "gone"));
  EXPECT_TRUE(b->abandon());
  EXPECT_FALSE(b->abandon());
  EXPECT_EQ(b->close("").error().text(), "the package was given up");
  EXPECT_FALSE(exists(dir.file("evidence.zip.partial")));
  EXPECT_FALSE(exists(dir.file("evidence.zip")));
}

// A copy from a stalled source holds the bundle's lock; abandon must not wait for it,
// and the close that comes after finds the package given up.
TEST(Bundle, AbandonDoesNotWaitForACopy) {
  // Read only inside a copy, so while it runs, the copy holds the lock.
  struct watchedSource : stallingSource {
    using stallingSource::stallingSource;
    readResult read(std::span<std::byte> buf) override {
      reading = true;
      return stallingSource::read(buf);
    }
    std::atomic<bool> reading = false;
  };
  scratchFolder dir;
  auto b = open(dir);
  auto stalled = std::make_shared<watchedSource>("");
  std::thread copy([&] { (void)b->add("slow.log", "", {}, {}, stalled, 1h); });
  while (!stalled->reading) std::this_thread::yield();
  EXPECT_TRUE(b->abandon());
  EXPECT_FALSE(exists(dir.file("evidence.zip.partial")));
  stalled->release();
  copy.join();
  EXPECT_EQ(b->close("").error().text(), "the package was given up");
  EXPECT_FALSE(exists(dir.file("evidence.zip")));
}

// Close and abandon started together, abandon a little later in each round so that it
// falls before, into and after the close: one of them wins, and the files show which.
TEST(Bundle, RacedCloseAndAbandonEndOneWayOrTheOther) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    scratchFolder dir;
    auto b = open(dir);
    ASSERT_TRUE(addText(*b, "a.txt", noise(256 << 10, static_cast<uint32_t>(round))));
    std::atomic<int> ready = 0;
    auto together = [&] {
      ++ready;
      while (ready < 2) std::this_thread::yield();
    };
    result<closedPackage> closed = fail("not run");
    bool abandoned = false;
    std::thread closer([&] {
      together();
      closed = b->close("");
    });
    std::thread quitter([&] {
      together();
      for (int spin = 0; spin < round * 50; ++spin) std::this_thread::yield();
      abandoned = b->abandon();
    });
    closer.join();
    quitter.join();
    EXPECT_NE(abandoned, closed.has_value());
    EXPECT_FALSE(exists(dir.file("evidence.zip.partial")));
    EXPECT_EQ(exists(dir.file("evidence.zip")), closed.has_value());
    if (closed) {
      EXPECT_EQ(static_cast<int64_t>(readWhole(dir.file("evidence.zip")).size()), closed->size);
      EXPECT_TRUE(readEntry(*openInner(dir.file("evidence.zip"))->reader, 0).value() ==
                  noise(256 << 10, static_cast<uint32_t>(round)));
    } else {
      EXPECT_EQ(closed.error().text(), "the package was given up");
    }
  }
}
