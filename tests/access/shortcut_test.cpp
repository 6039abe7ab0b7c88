#include "access/shortcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/text.h"
#include "kit/bytes.h"
#include "kit/reference.h"
#include "kit/samples.h"
#include "kit/scratch.h"
#include "kit/shortcutreference.h"

namespace {

// A user's Recent folder of Windows 10: 427 shortcuts, renamed so that no shell acts on them.
const std::string recent = sharedFolder("artefact-samples") + "/win10/Recent";
const std::string jumpLists = sharedFolder("artefact-samples") + "/win10/JumpLists";

std::vector<std::string> shortcutsIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(Shortcut, ReadsEveryRecentShortcutAsTheReferenceDoes) {
  REQUIRE_SAMPLES(recent);
  std::vector<std::string> files = shortcutsIn(recent);
  ASSERT_EQ(files.size(), 427u);
  size_t local = 0, machines = 0;
  for (const std::string& path : files) {
    auto s = readShortcut(readWhole(path));
    ASSERT_TRUE(s) << path << ": " << s.error().text();
    EXPECT_TRUE(s->notes.empty()) << path << ": " << s->notes.front();
    local += !s->localPath.empty();
    machines += !s->machineId.empty();
    // lnkinfo, the reference, runs on Linux only; the counts below are checked everywhere.
#ifndef _WIN32
    EXPECT_EQ(ours(*s), comparable(lnkinfo(path))) << path;
#endif
  }
  EXPECT_EQ(local, 231u);
  EXPECT_EQ(machines, 217u);
}

// Figures of a few shortcuts, also read where the reference is not: a document on the system
// drive, and one whose target is named by a path with a variable alone.
TEST(Shortcut, KeyFiguresOfNamedShortcuts) {
  REQUIRE_SAMPLES(recent);
  auto manual = readShortcut(readWhole(recent + "/$R3OUUAG.lnk"));
  ASSERT_TRUE(manual) << manual.error().text();
  EXPECT_EQ(manual->localPath, "C:\\xwf\\manual.pdf");
  EXPECT_EQ(manual->relativePath, "..\\..\\..\\xwf\\manual.pdf");
  EXPECT_EQ(manual->description, "X-Ways Forensics Manual");
  EXPECT_EQ(filetimeText(manual->created), "2015-12-04T19:46:21.7640604Z");
  EXPECT_EQ(filetimeText(manual->modified), "2015-12-08T19:56:12.2891528Z");
  EXPECT_EQ(manual->size, 1610912u);
  EXPECT_EQ(manual->attributes, 0x20u);
  EXPECT_TRUE(manual->hasVolume);
  EXPECT_EQ(driveTypeText(manual->drive), "fixed");
  EXPECT_EQ(manual->driveSerial, 0x801b6f31u);
  EXPECT_EQ(manual->volumeLabel, "");

  auto prompt = readShortcut(readWhole(recent + "/01 - Command Prompt.lnk.test"));
  ASSERT_TRUE(prompt) << prompt.error().text();
  EXPECT_EQ(prompt->environmentPath, "%windir%\\system32\\cmd.exe");
  EXPECT_EQ(prompt->localPath, "");
  EXPECT_FALSE(prompt->hasVolume);
  EXPECT_EQ(prompt->created, 0u);
}

// Shortcuts one after another, as a custom jump list keeps them: each is read and says
// where the next begins.
TEST(Shortcut, EmbeddedShortcutsFollowOneAnother) {
  REQUIRE_SAMPLES(recent);
  std::vector<std::string> files = shortcutsIn(recent);
  std::vector<std::byte> chain;
  std::vector<std::string> paths;
  for (size_t i = 0; i < files.size(); i += 60) {
    std::vector<std::byte> one = readWhole(files[i]);
    chain.insert(chain.end(), one.begin(), one.end());
    paths.push_back(readShortcut(one).value().localPath);
  }
  const std::string tail = "\xAB\xFB\xBF\xBA";  // a custom jump list's closing mark
  for (char c : tail) chain.push_back(std::byte(c));
  std::span<const std::byte> rest = chain;
  std::vector<std::string> read;
  while (rest.size() > tail.size()) {
    auto s = readEmbeddedShortcut(rest);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_TRUE(s->link.notes.empty()) << s->link.notes.front();
    ASSERT_GT(s->length, 0u);
    read.push_back(s->link.localPath);
    rest = rest.subspan(s->length);
  }
  EXPECT_EQ(read, paths);
  EXPECT_EQ(rest.size(), tail.size());
}

// A real custom jump list: each shortcut follows the class identifier of shortcuts, which
// stands right after the one before.
TEST(Shortcut, ReadsTheShortcutsOfACustomJumpList) {
  REQUIRE_SAMPLES(jumpLists);
  std::vector<std::byte> list = readWhole(jumpLists + "/590aee7bdd69b59b.customDestinations-ms");
  const unsigned char header[] = {0x4C, 0, 0, 0, 1, 0x14, 2, 0};
  const unsigned char classId[] = {1, 0x14, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  auto first = std::search(list.begin(), list.end(), reinterpret_cast<const std::byte*>(header),
                           reinterpret_cast<const std::byte*>(header) + sizeof header);
  ASSERT_NE(first, list.end());
  std::span<const std::byte> rest(&*first, size_t(list.end() - first));
  size_t count = 0;
  while (rest.size() >= sizeof header && std::memcmp(rest.data(), header, sizeof header) == 0) {
    auto s = readEmbeddedShortcut(rest);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_TRUE(s->link.notes.empty()) << s->link.notes.front();
    ++count;
    rest = rest.subspan(s->length);
    if (rest.size() >= 16 && std::memcmp(rest.data(), classId, 16) == 0) rest = rest.subspan(16);
  }
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(rest.size(), 4u);  // the list's closing mark
}

// Whatever the machine wrote, the reader ends with an error or what it could read: a
// truncated copy, sizes that lie, bytes that are no shortcut.
TEST(Shortcut, BadInputGivesAnErrorOrWhatItReadNeverACrash) {
  REQUIRE_SAMPLES(recent);
  // Target items, location (with a volume) and strings: the link info starts past the items.
  const std::vector<std::byte> good = readWhole(recent + "/$R3OUUAG.lnk");
  ASSERT_GT(good.size(), 300u);
  const size_t items = 0x4C, location = items + 2 + (size_t(good[items]) | size_t(good[items + 1]) << 8);
  std::mt19937 random(31);
  std::vector<std::byte> noise(4096);
  for (std::byte& b : noise) b = std::byte(random() & 0xFF);
  std::vector<std::byte> headedNoise = noise;
  std::copy(good.begin(), good.begin() + 0x4C, headedNoise.begin());

  struct {
    const char* what;
    std::vector<std::byte> bytes;
    const char* error;  // a text the error must hold; nullptr when a partial result also does
  } cases[] = {
      {"empty", {}, "no shortcut header"},
      {"header cut short", cut(good, 40), "no shortcut header"},
      {"another class identifier", withAt<uint32_t>(good, 4, 0x00021402), "no shortcut header"},
      {"header alone", cut(good, 0x4C), nullptr},
      {"cut in the target items", cut(good, items + 20), nullptr},
      {"cut in the location", cut(good, location + 10), nullptr},
      {"cut in half", cut(good, good.size() / 2), nullptr},
      {"last byte missing", cut(good, good.size() - 1), nullptr},
      {"target items say 64 KiB", withAt<uint16_t>(good, items, 0xFFFF), nullptr},
      {"location says 4 GiB", withAt<uint32_t>(good, location, 0xFFFFFFFF), nullptr},
      {"location says nothing", withAt<uint32_t>(good, location, 0), nullptr},
      {"volume past the location", withAt<uint32_t>(good, location + 12, 0xFFFFFF00), nullptr},
      {"local path past the location", withAt<uint32_t>(good, location + 16, 0xFFFFFF00), nullptr},
      {"network part past the location",
       withAt<uint32_t>(withAt<uint32_t>(good, location + 8, 3), location + 20, 0xFFFFFF00), nullptr},
      {"random bytes", noise, "no shortcut header"},
      {"shortcut header, random body", headedNoise, nullptr},
      {"larger than a shortcut", std::vector<std::byte>(shortcutBytesMax + 1), "more than a shortcut holds"},
  };
  for (const auto& c : cases) {
    auto got = readShortcut(c.bytes);
    if (c.error) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_NE(got.error().msg.find(c.error), std::string::npos) << c.what << ": " << got.error().msg;
    } else if (!got) {
      EXPECT_FALSE(got.error().msg.empty()) << c.what;
    }
    auto embedded = readEmbeddedShortcut(c.bytes);
    if (embedded) {
      EXPECT_LE(embedded->length, c.bytes.size()) << c.what;
    }
  }
}

// Damage in the strings after the location keeps the target's times, size and path, and
// says what went.
TEST(Shortcut, DamagedStringsKeepWhatCameBefore) {
  REQUIRE_SAMPLES(recent);
  const std::vector<std::byte> good = readWhole(recent + "/$R3OUUAG.lnk");
  auto whole = readShortcut(good);
  ASSERT_TRUE(whole) << whole.error().text();
  // The description is the first string; a count of 64 Ki characters runs past the end.
  const size_t items = 0x4C, location = items + 2 + (size_t(good[items]) | size_t(good[items + 1]) << 8);
  const size_t linkInfoSize = size_t(good[location]) | size_t(good[location + 1]) << 8;
  auto got = readShortcut(withAt<uint16_t>(good, location + linkInfoSize, 0xFFFF));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->localPath, whole->localPath);
  EXPECT_EQ(got->created, whole->created);
  EXPECT_EQ(got->size, whole->size);
  EXPECT_EQ(got->driveSerial, whole->driveSerial);
  EXPECT_EQ(got->machineId, "");  // in the extra data after the damage
  ASSERT_EQ(got->notes.size(), 1u);
  EXPECT_NE(got->notes[0].find("was left out"), std::string::npos) << got->notes[0];
}

// A share's name comes from the location's network part; a shortcut with one is built here
// around a real one's header, as the samples hold none.
TEST(Shortcut, NetworkShareNameAndPath) {
  REQUIRE_SAMPLES(recent);
  std::vector<std::byte> b = readWhole(recent + "/$R3OUUAG.lnk");
  b.resize(0x4C);
  putAt<uint32_t>(b, 0x14, 0x2);  // a location alone
  const std::string share = "\\\\FILES\\Finance";
  const std::string suffix = "Q3\\payroll.xlsx";
  // The location's header, then the network part (size, flags, name's offset, device's
  // offset, provider), the share's name and the path below it.
  std::vector<std::byte> network(20);
  putAt<uint32_t>(network, 0, uint32_t(20 + share.size() + 1));
  putAt<uint32_t>(network, 4, 0x2);
  putAt<uint32_t>(network, 8, 20);
  putAt<uint32_t>(network, 16, 0x00020000);
  for (char c : share) network.push_back(std::byte(c));
  network.push_back(std::byte{0});
  std::vector<std::byte> info(28);
  putAt<uint32_t>(info, 4, 28);
  putAt<uint32_t>(info, 8, 0x2);
  putAt<uint32_t>(info, 20, 28);
  putAt<uint32_t>(info, 24, uint32_t(28 + network.size()));
  info.insert(info.end(), network.begin(), network.end());
  for (char c : suffix) info.push_back(std::byte(c));
  info.push_back(std::byte{0});
  putAt<uint32_t>(info, 0, uint32_t(info.size()));
  b.insert(b.end(), info.begin(), info.end());
  b.insert(b.end(), 4, std::byte{0});
  auto got = readShortcut(b);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->shareName, share);
  EXPECT_EQ(got->networkPath, share + "\\" + suffix);
  EXPECT_TRUE(got->notes.empty()) << got->notes.front();
  auto embedded = readEmbeddedShortcut(b);
  ASSERT_TRUE(embedded) << embedded.error().text();
  EXPECT_EQ(embedded->length, b.size());
}

// A location or an extra data block that says it holds gigabytes is no part of a shortcut:
// the library, given it, would allocate that much before it found the bytes missing, so what
// lies before it is read alone, with the size it claimed.
TEST(Shortcut, PartsThatClaimGigabytesAreNotHandedToTheLibrary) {
  REQUIRE_SAMPLES(recent);
  const std::vector<std::byte> good = readWhole(recent + "/$R3OUUAG.lnk");
  const size_t items = 0x4C, location = items + 2 + (size_t(good[items]) | size_t(good[items + 1]) << 8);
  for (auto read : {+[](std::span<const std::byte> b) { return readShortcut(b); },
                    +[](std::span<const std::byte> b) {
                      auto e = readEmbeddedShortcut(b);
                      return e ? result<shortcutFile>(std::move(e->link)) : std::unexpected(e.error());
                    }}) {
    auto got = read(withAt<uint32_t>(good, location, 0xEDA9FDFC));
    ASSERT_TRUE(got) << got.error().text();
    ASSERT_FALSE(got->notes.empty());
    EXPECT_EQ(got->notes.back(), "a part says it holds 3987340796 bytes; what follows byte " +
                                     std::to_string(location) + " was left out");
  }
}
