#include "package/zipformat.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "kit/ziptest.h"

namespace {

std::vector<std::byte> endRecordBytes(uint16_t commentLength, uint32_t directoryOffset = 0) {
  zip::byteWriter w;
  w.u32(zip::endSignature);
  w.u16(0), w.u16(0), w.u16(1), w.u16(1);
  w.u32(46);
  w.u32(directoryOffset);
  w.u16(commentLength);
  return std::move(w.bytes);
}

std::vector<std::byte> join(std::initializer_list<std::vector<std::byte>> parts) {
  std::vector<std::byte> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::byte> text(std::string_view s) {
  auto b = asBytes(s);
  return {b.begin(), b.end()};
}

// What findEnd gives under each rule: the record's offset and comment, or nothing.
struct found {
  uint64_t offset;
  std::string comment;
  bool operator==(const found&) const = default;
};
void PrintTo(const found& f, std::ostream* os) {
  *os << "record at " << f.offset << " with comment of " << f.comment.size();
}

std::optional<found> search(const std::vector<std::byte>& bytes, zip::afterComment rule) {
  memoryAccess file(bytes);
  auto end = zip::findEnd(file, rule);
  if (!end) return std::nullopt;
  return found{end->offset, end->comment};
}

}  // namespace

TEST(findEnd, takesTheLastRecordWhoseCommentFits) {
  const std::string longest(0xFFFF, 'c');
  const std::string inside = "PK\x05\x06 is not a record here";
  struct {
    const char* what;
    std::vector<std::byte> bytes;
    std::optional<found> anything, nothing;
  } cases[] = {
      {"empty file", {}, std::nullopt, std::nullopt},
      {"one byte short of a record",
       [] {
         auto r = endRecordBytes(0);
         r.pop_back();
         return r;
       }(),
       std::nullopt, std::nullopt},
      {"a record alone", endRecordBytes(0), found{0, ""}, found{0, ""}},
      {"after other bytes, with its comment", join({text("data"), endRecordBytes(5), text("hello")}),
       found{4, "hello"}, found{4, "hello"}},
      {"bytes after the comment", join({endRecordBytes(5), text("hello!!")}), found{0, "hello"},
       std::nullopt},
      {"comment longer than the file", join({endRecordBytes(6), text("hello")}), std::nullopt, std::nullopt},
      {"signature inside a comment, its length not fitting",
       join({endRecordBytes(static_cast<uint16_t>(inside.size())), text(inside)}), found{0, inside},
       found{0, inside}},
      {"a whole record inside the comment wins", join({endRecordBytes(22), endRecordBytes(0)}), found{22, ""},
       found{22, ""}},
      {"the longest comment", join({text("data"), endRecordBytes(0xFFFF), text(longest)}), found{4, longest},
       found{4, longest}},
      {"the longest comment and one byte more", join({endRecordBytes(0xFFFF), text(longest), text("x")}),
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(search(c.bytes, zip::afterComment::anything), c.anything);
    EXPECT_EQ(search(c.bytes, zip::afterComment::nothing), c.nothing);
  }
}

TEST(findEnd, readsTheFieldsOfTheRecord) {
  zip::byteWriter w;
  w.u32(zip::endSignature);
  w.u16(1), w.u16(2), w.u16(3), w.u16(4);
  w.u32(0x11223344), w.u32(0x55667788);
  w.u16(0);
  memoryAccess file(w.bytes);
  auto end = zip::findEnd(file, zip::afterComment::nothing);
  ASSERT_TRUE(end) << end.error().text();
  EXPECT_EQ(end->disk, 1);
  EXPECT_EQ(end->directoryDisk, 2);
  EXPECT_EQ(end->countHere, 3);
  EXPECT_EQ(end->count, 4);
  EXPECT_EQ(end->directorySize, 0x11223344u);
  EXPECT_EQ(end->directoryOffset, 0x55667788u);
}

namespace {
// 100 bytes of something, the zip64 end record, its locator and the end record.
struct zip64Tail {
  std::vector<std::byte> bytes;
  size_t end64 = 100, locator = 156, end = 176;
  zip64Tail() {
    zip::byteWriter w;
    w.append(std::vector<std::byte>(100));
    w.u32(zip::end64Signature);
    w.u64(44);
    w.u16(45), w.u16(45);
    w.u32(0), w.u32(0);
    w.u64(7), w.u64(7);
    w.u64(0x1'0000'0000), w.u64(0x2'0000'0000);
    w.u32(zip::locatorSignature);
    w.u32(0);
    w.u64(end64);
    w.u32(1);
    w.append(endRecordBytes(0, zip::marker32));
    bytes = std::move(w.bytes);
  }
};
}  // namespace

TEST(findZip64End, followsTheLocatorOnlyToARecordBeforeIt) {
  struct {
    const char* what;
    std::function<void(zip64Tail&)> change;
    bool found;
  } cases[] = {
      {"intact", [](zip64Tail&) {}, true},
      {"locator signature broken", [](zip64Tail& t) { put32(t.bytes, t.locator, 0); }, false},
      {"locator pointing past the end",
       [](zip64Tail& t) { put64(t.bytes, t.locator + 8, uint64_t{1} << 62); }, false},
      {"locator pointing into itself", [](zip64Tail& t) { put64(t.bytes, t.locator + 8, t.locator - 55); },
       false},
      {"locator pointing one byte early", [](zip64Tail& t) { put64(t.bytes, t.locator + 8, t.end64 - 1); },
       false},
      {"zip64 end record signature broken", [](zip64Tail& t) { put32(t.bytes, t.end64, 0); }, false},
      {"no room for a locator",
       [](zip64Tail& t) {
         t.bytes.erase(t.bytes.begin(), t.bytes.begin() + static_cast<ptrdiff_t>(t.end - 19));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zip64Tail t;
    c.change(t);
    memoryAccess file(t.bytes);
    auto end = zip::findEnd(file, zip::afterComment::nothing);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_TRUE(zip::needsZip64(*end));
    auto end64 = zip::findZip64End(file, *end);
    ASSERT_EQ(end64.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(end64->offset, t.end64);
    EXPECT_EQ(end64->count, 7u);
    EXPECT_EQ(end64->directorySize, 0x1'0000'0000u);
    EXPECT_EQ(end64->directoryOffset, 0x2'0000'0000u);
  }
}
