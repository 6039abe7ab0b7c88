#include "access/usnjournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/spansource.h"
#include "kit/usnrecords.h"

namespace {

using bytes = std::vector<std::byte>;

bytes zeros(size_t n) { return bytes(n); }

bytes join(std::initializer_list<bytes> parts) {
  bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Zeros up to the next page, as Windows leaves the end of each page of the journal.
bytes padToPage(bytes b) {
  b.resize((b.size() + 4095) / 4096 * 4096);
  return b;
}

struct readBack {
  std::vector<usnRecord> records;
  std::vector<std::string> notes;
  std::optional<usnTally> tally;
  std::optional<error> err;

  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& r : records) n.push_back(r.name);
    return n;
  }
};

readBack readBytes(std::span<const std::byte> data, size_t piece = 1 << 20, int64_t start = 0,
                   size_t stopAfter = SIZE_MAX) {
  readBack out;
  spanSource in(data, piece);
  auto got = readUsnJournal(
      in, start,
      [&](const usnRecord& r) {
        out.records.push_back(r);
        return out.records.size() < stopAfter;
      },
      [&](const std::string& n) { out.notes.push_back(n); });
  if (got)
    out.tally = *got;
  else
    out.err = got.error();
  return out;
}

constexpr uint32_t create = 0x100, remove = 0x200, oldName = 0x1000, newName = 0x2000, close = 0x80000000;

TEST(readUsnJournal, readsBothVersionsAcrossPagesWhateverThePiecesTheSourceGives) {
  // Names outside the first plane take two units each; a lone surrogate and a zero unit are
  // replaced, as every text from the machine is.
  usnSpec created{.major = 2,
                  .name = u"\U0001F600 payload.exe",
                  .usn = 0,
                  .time = 0x01D9'0000'1234'5678,
                  .ref = 0x0005'0000'0000'A1B2,
                  .parentRef = 0x0002'0000'0000'0005,
                  .reasons = create | close,
                  .attributes = 0x20};
  usnSpec renamedOld{.major = 3,
                     .name = u"\U00010348old.ps1",
                     .usn = 4096,
                     .time = 2,
                     .ref = 0x0007'0000'0012'3456,
                     .parentRef = 0x0001'0000'0000'0023,
                     .reasons = oldName};
  usnSpec renamedNew{.major = 3, .name = u"new.ps1", .usn = 4216, .reasons = newName | close};
  usnSpec odd{.major = 2, .name = std::u16string(u"x\xD800y") + u'\0' + u"z", .reasons = remove};
  usnSpec extents{.major = 4, .ref = 9};

  auto page1 = padToPage(usnRecordBytes(created));
  auto page2 = join({usnRecordBytes(renamedOld), usnRecordBytes(extents), usnRecordBytes(renamedNew),
                     zeros(64), usnRecordBytes(odd)});
  auto stream = join({page1, page2});
  size_t v4At = 4096 + usnRecordBytes(renamedOld).size();

  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    auto got = readBytes(stream, piece, 8192);
    ASSERT_TRUE(got.tally);
    EXPECT_TRUE(got.notes.empty()) << got.notes[0];
    ASSERT_EQ(got.records.size(), 4u);
    EXPECT_EQ(got.names(),
              (std::vector<std::string>{"\xF0\x9F\x98\x80 payload.exe", "\xF0\x90\x8D\x88old.ps1", "new.ps1",
                                        "x\xEF\xBF\xBDy\xEF\xBF\xBDz"}));

    const usnRecord& a = got.records[0];
    EXPECT_EQ(a.major, 2);
    EXPECT_EQ(a.offset, 8192);
    EXPECT_EQ(a.time, 0x01D9'0000'1234'5678u);
    EXPECT_EQ(a.entry, 0xA1B2u);
    EXPECT_EQ(a.sequence, 5);
    EXPECT_EQ(a.parent, 5u);
    EXPECT_EQ(a.parentSequence, 2);
    EXPECT_EQ(a.reasons, create | close);
    EXPECT_EQ(a.attributes, 0x20u);

    const usnRecord& b = got.records[1];
    EXPECT_EQ(b.major, 3);
    EXPECT_EQ(b.offset, 8192 + 4096);
    EXPECT_EQ(b.usn, 4096u);
    EXPECT_EQ(b.time, 2u);
    EXPECT_EQ(b.entry, 0x12'3456u);
    EXPECT_EQ(b.sequence, 7);
    EXPECT_EQ(b.parent, 0x23u);
    EXPECT_EQ(b.parentSequence, 1);
    EXPECT_EQ(got.records[2].offset, static_cast<int64_t>(8192 + v4At + 80));
    EXPECT_EQ(got.records[3].reasons, remove);

    EXPECT_EQ(got.tally->records, 4);
    EXPECT_EQ(got.tally->passed, 1);  // the version 4 record, without a note
    EXPECT_EQ(got.tally->damaged, 0);
    EXPECT_EQ(got.tally->end, static_cast<int64_t>(8192 + stream.size()));
  }
}

TEST(readUsnJournal, passesOverDamageAndReadsOnAtTheNextRecord) {
  const usnSpec before{.name = u"before.txt"}, after{.major = 3, .name = u"after.txt"};
  struct damageCase {
    const char* what;
    bytes middle;            // between `before` and `after`; `after` is left out when cut is set
    bool cut = false;        // the data ends inside the middle
    size_t keep = SIZE_MAX;  // bytes of the middle left when cut
    std::vector<std::string> names;
    std::string note;  // what the one note says; empty for none
    int64_t damaged = 0;
  } cases[] = {
      {"a length shorter than the fixed part",
       usnRecordBytes({.name = u"lost", .length = 48}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 48 bytes, fewer than the 60",
       1},
      {"a length that is not a multiple of 8",
       usnRecordBytes({.name = u"lost", .length = 71}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 71 bytes, not a multiple of 8",
       1},
      {"a length beyond any page",
       usnRecordBytes({.major = 3, .name = u"lost", .length = 70000}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 70000 bytes, more than the 4096",
       1},
      {"a length that lies longer, over the next record",
       usnRecordBytes({.name = u"kept", .length = 2048}),
       false,
       SIZE_MAX,
       {"before.txt", "kept", "after.txt"},
       "claims 2048 bytes, though its name ends after 72",
       0},
      {"a length that lies past the end of the data",
       usnRecordBytes({.name = u"kept", .length = 2048}),
       true,
       SIZE_MAX,
       {"before.txt", "kept"},
       "claims 2048 bytes, though its name ends after 72",
       0},
      {"a name beyond the record",
       usnRecordBytes({.name = u"lost", .nameAt = 200}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "name of 8 bytes at 200 lies outside",
       1},
      {"a name over the fixed part",
       usnRecordBytes({.major = 3, .name = u"lost", .nameAt = 40}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "name of 8 bytes at 40 lies outside",
       1},
      {"a name of half a unit",
       usnRecordBytes({.name = u"lost", .nameBytes = 7}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "odd length of 7 bytes",
       1},
      {"bytes that are no record",
       bytes(40, std::byte{0x5A}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 1515870810 bytes, not a multiple of 8",
       1},
      {"the data ends inside the fixed part",
       usnRecordBytes({.name = u"lost"}),
       true,
       40,
       {"before.txt"},
       "the data ends 40 bytes into a record",
       1},
      {"the data ends inside the name",
       usnRecordBytes({.major = 3, .name = u"a longer name"}),
       true,
       90,
       {"before.txt"},
       "the data ends 90 bytes into a record of 104",
       1},
      {"the data ends inside the length",
       usnRecordBytes({}),
       true,
       3,
       {"before.txt"},
       "the data ends 3 bytes into a record",
       1},
      {"zeros between records", zeros(4096 - 80), false, SIZE_MAX, {"before.txt", "after.txt"}, "", 0},
      // Inside a damaged record, a security identifier beside the attributes reads as the
      // length and version of a record that would swallow the next one.
      {"a damaged record whose inside looks like a record of an unknown version",
       usnRecordBytes({.name = u"lost", .attributes = 0x20, .securityId = 64, .length = 70000}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 70000 bytes",
       1},
      {"a damaged record whose inside looks like a record of extents",
       usnRecordBytes({.name = u"lost", .attributes = 0x4, .securityId = 64, .length = 70000}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "claims 70000 bytes",
       1},
      {"a version this reader does not know",
       usnRecordBytes({.major = 9, .length = 72}),
       false,
       SIZE_MAX,
       {"before.txt", "after.txt"},
       "a record of version 9, which this reader does not know",
       0},
      {"an identifier wider than NTFS makes them",
       usnRecordBytes({.major = 3, .name = u"refs", .ref = 0x0005'0000'0000'0010, .refHigh = 1}),
       false,
       SIZE_MAX,
       {"before.txt", "refs", "after.txt"},
       "identifier wider than NTFS makes them",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes middle = c.middle;
    if (c.cut) middle.resize(std::min(c.keep, middle.size()));
    auto stream = c.cut ? join({usnRecordBytes(before), middle})
                        : join({usnRecordBytes(before), middle, usnRecordBytes(after)});
    for (size_t piece : {size_t{5}, size_t{1} << 20}) {
      auto got = readBytes(stream, piece);
      ASSERT_TRUE(got.tally);
      EXPECT_EQ(got.names(), c.names);
      if (c.note.empty()) {
        EXPECT_TRUE(got.notes.empty());
      } else {
        ASSERT_EQ(got.notes.size(), 1u);
        EXPECT_NE(got.notes[0].find(c.note), std::string::npos) << got.notes[0];
        EXPECT_NE(got.notes[0].find("at offset 80 "), std::string::npos) << got.notes[0];
      }
      EXPECT_EQ(got.tally->damaged, c.damaged);
      EXPECT_EQ(got.tally->end, static_cast<int64_t>(stream.size()));
    }
  }
  // What the reading kept of the wide identifier: all of its low half, as the entry.
  auto refs = readBytes(join({usnRecordBytes({.major = 3, .ref = 0x0005'0000'0000'0010, .refHigh = 1})}));
  ASSERT_EQ(refs.records.size(), 1u);
  EXPECT_EQ(refs.records[0].entry, 0x0005'0000'0000'0010u);
  EXPECT_EQ(refs.records[0].sequence, 0);
}

TEST(readUsnJournal, aStretchOfDamageIsOneNoteAndTheNotesStopAtTheirBound) {
  // One damaged record is one stretch however many boundaries inside it were tried, and its
  // bytes end where its last bytes that are not zeros end.
  auto lost =
      usnRecordBytes({.major = 3, .name = u"lost name", .ref = 0x10, .parentRef = 0x20, .length = 70000});
  auto one = readBytes(join({lost, zeros(24), usnRecordBytes({.name = u"next"})}));
  ASSERT_EQ(one.notes.size(), 1u);
  EXPECT_EQ(one.names(), std::vector<std::string>{"next"});
  EXPECT_EQ(one.tally->damagedBytes, static_cast<int64_t>(lost.size()));
  EXPECT_NE(one.notes[0].find("the 96 bytes up to offset 96 held no readable record"), std::string::npos)
      << one.notes[0];

  // Many damaged stretches: each counted, the first ones noted, then one line for the rest.
  bytes stream;
  const int stretches = 100;
  for (int i = 0; i < stretches; ++i)
    stream =
        join({stream, usnRecordBytes({.name = u"good"}), usnRecordBytes({.name = u"bad", .length = 13})});
  auto many = readBytes(stream, 4096);
  EXPECT_EQ(many.records.size(), static_cast<size_t>(stretches));
  EXPECT_EQ(many.tally->damaged, stretches);
  ASSERT_EQ(many.notes.size(), static_cast<size_t>(usnNotesMax + 1));
  EXPECT_EQ(many.notes.back(),
            "84 more stretches of 6048 bytes in all held no readable record and were passed over");

  // Bytes that are all damage, large: bounded notes, no record, the reading ends.
  bytes noise(1 << 20);
  uint32_t x = 12345;
  for (auto& b : noise) b = std::byte((x = x * 1103515245 + 12345) >> 24);
  auto loud = readBytes(noise, 65536);
  ASSERT_TRUE(loud.tally);
  EXPECT_LE(loud.notes.size(), static_cast<size_t>(usnNotesMax + 4));
  EXPECT_EQ(loud.tally->end, static_cast<int64_t>(noise.size()));
}

// Bytes, then a failure of the source.
class failingSource final : public source {
 public:
  explicit failingSource(std::span<const std::byte> data) : data(data) {}
  readResult read(std::span<std::byte> buf) override {
    if (at == data.size()) return {0, error{"read", "$J", 23, "data error (cyclic redundancy check)"}};
    size_t n = std::min(buf.size(), data.size() - at);
    std::memcpy(buf.data(), data.data() + at, n);
    at += n;
    return {n, std::nullopt};
  }

 private:
  std::span<const std::byte> data;
  size_t at = 0;
};

TEST(readUsnJournal, endsWhereAskedOrWhereTheSourceFails) {
  auto stream = join({usnRecordBytes({.name = u"one"}), usnRecordBytes({.name = u"two"}),
                      usnRecordBytes({.name = u"three"})});
  auto stopped = readBytes(stream, 1 << 20, 0, 2);
  EXPECT_EQ(stopped.names(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(stopped.tally->end, 144);

  auto misaligned = readBytes(stream, 1 << 20, 4);
  ASSERT_TRUE(misaligned.err);
  EXPECT_TRUE(misaligned.records.empty());

  bytes twoOfThree(stream.begin(), stream.begin() + 170);
  failingSource midway(twoOfThree);
  std::vector<std::string> names, notes;
  auto tally = readUsnJournal(
      midway, 0,
      [&](const usnRecord& r) {
        names.push_back(r.name);
        return true;
      },
      [&](const std::string& n) { notes.push_back(n); });
  ASSERT_TRUE(tally);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(notes.size(), 2u);  // the cut record, and the failure itself
  EXPECT_NE(notes[1].find("could not be read past offset 170: read $J: data error"), std::string::npos)
      << notes[1];

  failingSource atOnce({});
  auto none = readUsnJournal(
      atOnce, 0, [](const usnRecord&) { return true; }, [](const std::string&) {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, 23);
}

TEST(usnReasonWords, namesEachBitInOrder) {
  struct {
    uint32_t reasons;
    std::vector<std::string> words;
  } cases[] = {
      {0, {}},
      {create | close, {"file create", "close"}},
      {remove | oldName | newName, {"file delete", "rename old name", "rename new name"}},
      {0x1 | 0x8 | 0x80 | 0x0080'0000 | 0x0100'0000 | 0x4000'0000,
       {"data overwrite", "0x00000008", "0x00000080", "integrity change", "desired storage class change",
        "0x40000000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(usnReasonWords(c.reasons), c.words) << c.reasons;
  // Every bit gives one word, and no two documented reasons share one.
  auto all = usnReasonWords(0xFFFF'FFFF);
  EXPECT_EQ(all.size(), 32u);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

}  // namespace
