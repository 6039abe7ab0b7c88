#include "access/jumplist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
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

// One user's jump lists of Windows 10: five automatic, four custom (two of them empty).
const std::string folder = sharedFolder("artefact-samples") + "/win10/JumpLists";

std::string sample(const std::string& name) { return folder + "/" + name; }

std::vector<std::string> listsEndingIn(const std::string& ending) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (endsWith(e.path().filename().string(), ending)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Where the DestList index begins in a sample: its stream lies in the file whole (the
// compound file's small streams sit one after another), so damage is written there.
size_t destListAt(const std::vector<std::byte>& file, uint32_t version, uint32_t count) {
  std::vector<std::byte> head(8);
  std::memcpy(head.data(), &version, 4);
  std::memcpy(head.data() + 4, &count, 4);
  auto at = std::search(file.begin(), file.end(), head.begin(), head.end());
  return at == file.end() ? 0 : size_t(at - file.begin());
}

// Where the directory of a sample keeps the DestList stream's size: its entry begins with the
// name in UTF-16, and the size stands at 0x78 in it.
size_t destListSizeAt(const std::vector<std::byte>& file) {
  std::vector<std::byte> name = le16(u"DestList");
  auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
  return at == file.end() ? 0 : size_t(at - file.begin()) + 0x78;
}

bool noted(const jumpList& l, const std::string& part) {
  return std::any_of(l.notes.begin(), l.notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

}  // namespace

#ifndef _WIN32
// Each entry's shortcut as lnkinfo reads the stream that olecfexport writes out; Debian has no
// reader of the DestList index, so its entries are held against their own shortcuts' paths,
// and the few fields checked by hand below were read with xxd from the exported stream.
TEST(JumpList, AutomaticListsReadAsTheReferenceReadsTheirStreams) {
  REQUIRE_SAMPLES(folder);
  std::vector<std::string> files = listsEndingIn(".automaticDestinations-ms");
  ASSERT_EQ(files.size(), 5u);
  scratchFolder tmp;
  size_t entries = 0, knownFolders = 0, addresses = 0;
  for (const std::string& path : files) {
    auto list = readAutomaticJumpList(readWhole(path));
    ASSERT_TRUE(list) << path << ": " << list.error().text();
    EXPECT_TRUE(list->notes.empty()) << path << ": " << list->notes.front();
    std::string out = tmp.file(std::filesystem::path(path).filename().string());
    ASSERT_TRUE(toolOutput("olecfexport -t '" + out + "' '" + path + "'")) << path;
    size_t streams = 0;
    for (const auto& e : std::filesystem::directory_iterator(out + ".export"))
      streams += e.path().filename() != "DestList";
    EXPECT_EQ(list->entries.size(), streams) << path;
    for (const jumpListEntry& e : list->entries) {
      std::string stream = out + ".export/" + e.stream + "/StreamData.bin";
      ASSERT_TRUE(std::filesystem::exists(stream)) << path << " " << e.stream;
      EXPECT_EQ(ours(e.link), comparable(lnkinfo(stream))) << path << " " << e.stream;
      // The index names the target as the shortcut does, a user's folder by its known
      // folder's identifier ("knownfolder:{...}"), and a shell address that the shortcut
      // keeps in its target items alone ("ms-gamingoverlay:///").
      if (startsWith(e.path, "knownfolder:"))
        ++knownFolders;
      else if (e.link.localPath.empty())
        ++addresses;
      else
        EXPECT_EQ(lower(e.path), lower(e.link.localPath)) << path << " " << e.stream;
      EXPECT_FALSE(e.path.empty()) << path << " " << e.stream;
      EXPECT_NE(e.accessed, 0u) << path << " " << e.stream;
    }
    entries += list->entries.size();
  }
  EXPECT_EQ(entries, 26u);
  EXPECT_EQ(knownFolders, 6u);
  EXPECT_EQ(addresses, 2u);
}
#endif

// Figures read by hand (xxd) from the index of Explorer's list: the newest entry, its host,
// its access count; and the four pinned ones the header counts.
TEST(JumpList, KeyFiguresOfTheSamples) {
  REQUIRE_SAMPLES(folder);
  auto search = readAutomaticJumpList(readWhole(sample("5f7b5f1e01b83767.automaticDestinations-ms")));
  ASSERT_TRUE(search) << search.error().text();
  ASSERT_EQ(search->entries.size(), 8u);
  const jumpListEntry& first = search->entries[0];
  EXPECT_EQ(first.entryNumber, 9u);
  EXPECT_EQ(first.stream, "9");
  EXPECT_EQ(first.hostName, "desktop-gnccvrk");
  EXPECT_EQ(first.accessCount, 1u);
  EXPECT_FALSE(first.pinned);
  EXPECT_EQ(first.path,
            "C:\\temp\\tout\\c\\ProgramData\\Microsoft\\search\\data\\applications\\windows\\Windows.edb");
  EXPECT_EQ(filetimeText(first.accessed), filetimeText(0x01d81d2ca5e09125ull));

  auto explorer = readAutomaticJumpList(readWhole(sample("f01b4d95cf55d32a.automaticDestinations-ms")));
  ASSERT_TRUE(explorer) << explorer.error().text();
  EXPECT_EQ(explorer->entries.size(), 9u);
  EXPECT_EQ(std::count_if(explorer->entries.begin(), explorer->entries.end(),
                          [](const jumpListEntry& e) { return e.pinned; }),
            4);

  auto empty = readAutomaticJumpList(readWhole(sample("d06c94537ecaee12.automaticDestinations-ms")));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->entries.empty());
}

TEST(JumpList, CustomListsHoldTheirShortcutsOneAfterAnother) {
  REQUIRE_SAMPLES(folder);
  struct {
    const char* file;
    size_t entries;
  } cases[] = {
      {"590aee7bdd69b59b.customDestinations-ms", 3},
      {"ccba5a5986c77e43.customDestinations-ms", 2},
      {"7e4dca80246863e3.customDestinations-ms", 0},
      {"f01b4d95cf55d32a.customDestinations-ms", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::byte> file = readWhole(sample(c.file));
    auto list = readCustomJumpList(file);
    ASSERT_TRUE(list) << c.file;
    EXPECT_EQ(list->entries.size(), c.entries) << c.file;
    EXPECT_TRUE(list->notes.empty()) << c.file << ": " << list->notes.front();
    for (const jumpListEntry& e : list->entries) {
      EXPECT_TRUE(e.link.notes.empty()) << c.file << ": " << e.link.notes.front();
      EXPECT_TRUE(!e.link.localPath.empty() || !e.link.environmentPath.empty() || !e.link.arguments.empty())
          << c.file;
    }
  }
}

TEST(JumpList, NamesWellKnownApplications) {
  EXPECT_EQ(jumpListAppName("1bc392b8e104a00e"), "Remote Desktop Connection");
  EXPECT_EQ(jumpListAppName("F01B4D95CF55D32A"), "Windows Explorer");
  EXPECT_EQ(jumpListAppName("0123456789abcdef"), "");
}

// Damage to a real list, each bounded, with a note of its kind and what is still read: the
// index's count and a path's length that lie, an index of a version we do not know, a
// shortcut stream damaged, and the compound file's sector chains looped on themselves.
TEST(JumpList, DamagedAutomaticListsKeepWhatReads) {
  REQUIRE_SAMPLES(folder);
  const std::vector<std::byte> file = readWhole(sample("5f7b5f1e01b83767.automaticDestinations-ms"));
  const size_t index = destListAt(file, 4, 8);
  ASSERT_NE(index, 0u);
  // The compound file's first table of sectors is sector 0 (after the 512-byte header); the
  // directory runs through sectors 1, 10 and 25, the small streams' container from 3 to 31.
  auto fatEntry = [](uint32_t sector) { return size_t(512 + sector * 4); };
  // The first shortcut stream's header, and the second entry of the index.
  const std::vector<std::byte> header = bytes({0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0});
  auto firstShortcut = std::search(file.begin(), file.end(), header.begin(), header.end());
  struct {
    const char* what;
    std::vector<std::byte> bytes;
    size_t entries;
    // For a list that reads, the note it has; for one refused (no entries), its reason;
    // empty where the library may do either, within its bounds.
    const char* note;
  } cases[] = {
      {"a count past the cap", withAt(file, index + 4, uint32_t(0x7FFFFFFF)), 8, "only the first 2000 taken"},
      {"a count above the entries held", withAt(file, index + 4, uint32_t(12)), 8,
       "counts 12 entries but holds 8"},
      {"a path longer than the index", withAt(file, index + 32 + 0x80, uint16_t(0xFFFF)), 8,
       "entry 1 of the DestList index runs past its end"},
      {"an index that ends inside its first entry", withAt(file, destListSizeAt(file), uint32_t(32 + 0x50)),
       8, "entry 1 of the DestList index runs past its end"},
      {"an index of an unknown version", withAt(file, index, uint32_t(99)), 8, "version 99"},
      {"a stream that is no shortcut",
       withAt(file, size_t(firstShortcut - file.begin()), uint32_t(0x12345678)), 8,
       "streams hold no shortcut that reads"},
      {"a directory chain that loops", withAt(file, fatEntry(25), uint32_t(1)), 8, ""},
      {"a small streams' chain that loops", withAt(file, fatEntry(31), uint32_t(3)), 8, ""},
      {"no compound file", cut(file, 100), 0, "no compound file signature"},
      {"an allocation table of more sectors than the file", withAt(file, 0x2C, uint32_t(0x08B7A3F1)), 0,
       "the allocation table says it has 146252785 sectors, more than the file's 33"},
      {"a master table of more sectors than the file", withAt(file, 0x48, uint32_t(0xFFFFFFF0)), 0,
       "master allocation table says it has 4294967280 sectors"},
      {"sectors of 2^31 bytes", withAt(file, 0x1E, uint16_t(31)), 0, "sectors of 2^31 bytes"},
      {"more than 16 MiB", std::vector<std::byte>(jumpListBytesMax + 1), 0, "more than a jump list holds"},
  };
  for (const auto& c : cases) {
    auto list = readAutomaticJumpList(c.bytes);
    if (!*c.note) {
      if (list) EXPECT_EQ(list->entries.size(), c.entries) << c.what;
      continue;
    }
    if (c.entries == 0) {
      ASSERT_FALSE(list) << c.what;
      EXPECT_NE(list.error().msg.find(c.note), std::string::npos) << c.what << ": " << list.error().msg;
      continue;
    }
    ASSERT_TRUE(list) << c.what << ": " << list.error().text();
    EXPECT_EQ(list->entries.size(), c.entries) << c.what;
    EXPECT_TRUE(noted(*list, c.note)) << c.what << ": " << (list->notes.empty() ? "" : list->notes.front());
  }
}

// A custom list cut inside a shortcut, grown past the bounds, or repeated past the cap of
// entries: the shortcuts before the damage stay.
TEST(JumpList, DamagedCustomListsKeepWhatReads) {
  REQUIRE_SAMPLES(folder);
  const std::vector<std::byte> file = readWhole(sample("590aee7bdd69b59b.customDestinations-ms"));
  // The shortcuts begin at bytes 24, 1623 and 3544, each after its class identifier.
  std::vector<std::byte> large = file;
  large.resize(jumpListBytesMax + 100);
  std::vector<std::byte> many;
  for (int i = 0; i < 700; ++i) many.insert(many.end(), file.begin(), file.end());
  struct {
    const char* what;
    std::vector<std::byte> bytes;
    size_t entries;
    const char* note;
  } cases[] = {
      {"cut inside the third shortcut's header", cut(file, 3600), 2, "shortcuts do not read: at byte 3544"},
      {"cut after the third shortcut's header", cut(file, 3700), 3, "what follows byte 76 was left out"},
      {"past 16 MiB", large, 3, "the first 16777216 read"},
      {"2100 shortcuts", many, jumpListEntriesMax, "more than 2000 shortcuts"},
  };
  for (const auto& c : cases) {
    auto list = readCustomJumpList(c.bytes);
    ASSERT_TRUE(list) << c.what;
    EXPECT_EQ(list->entries.size(), c.entries) << c.what;
    std::vector<std::string> notes = list->notes;
    for (const jumpListEntry& e : list->entries)
      notes.insert(notes.end(), e.link.notes.begin(), e.link.notes.end());
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [&](const std::string& n) { return n.find(c.note) != std::string::npos; }))
        << c.what << ": " << (notes.empty() ? "" : notes.front());
  }
}
