#include "sys/filekind.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace winFile;

TEST(FileKind, OnlyNameSurrogatesAreLinks) {
  constexpr uint32_t archive = 0x20, sparse = 0x200, offline = 0x1000, recallOnOpen = 0x40000,
                     recallOnDataAccess = 0x400000;
  constexpr uint32_t reparse = attributeReparsePoint, directory = attributeDirectory;
  struct {
    const char* what;
    uint32_t attributes;
    uint32_t tag;
    fileKind kind;
  } cases[] = {
      {"a plain file", archive, 0, fileKind::regular},
      {"a plain folder", directory, 0, fileKind::directory},
      {"a device", attributeDevice, 0, fileKind::device},
      {"a tag without the reparse attribute means nothing", archive, tagSymlink, fileKind::regular},
      {"a symbolic link to a file", archive | reparse, tagSymlink, fileKind::link},
      {"a symbolic link to a folder", directory | reparse, tagSymlink, fileKind::link},
      {"a junction", directory | reparse, tagMountPoint, fileKind::link},
      {"WSL's symbolic link", archive | reparse, 0xA000001D, fileKind::link},
      {"an unknown tag with the surrogate bit", archive | reparse, 0x2000ABCD, fileKind::link},
      {"a tag the listing did not give", directory | reparse, 0, fileKind::link},
      {"a deduplicated web log", archive | sparse | reparse, tagDedup, fileKind::regular},
      {"a cloud placeholder file", archive | reparse | recallOnDataAccess, tagCloud, fileKind::regular},
      {"a cloud placeholder folder", directory | reparse | recallOnOpen, 0x9000601A, fileKind::directory},
      {"an archived file", archive | reparse | offline, 0x80000005, fileKind::regular},
      {"an app execution alias", archive | reparse, tagAppExecLink, fileKind::regular},
      {"a socket", archive | reparse, tagAfUnix, fileKind::device},
      {"WSL's pipe", reparse, tagLxFifo, fileKind::device},
      {"WSL's character device", reparse, tagLxCharDevice, fileKind::device},
      {"WSL's block device", reparse, tagLxBlockDevice, fileKind::device},
      {"the device bit on a reparse point that is no link", attributeDevice | reparse, tagDedup,
       fileKind::device},
      {"a link even with the device bit", attributeDevice | reparse, tagSymlink, fileKind::link},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsKind(c.attributes, c.tag), c.kind) << c.what;
}

TEST(FileKind, DataKeptElsewhereIsRecognised) {
  struct {
    const char* what;
    uint32_t attributes;
    bool elsewhere;
  } cases[] = {
      {"a plain file", 0x20, false},
      {"a deduplicated file keeps its data on the volume", 0x20 | 0x200 | attributeReparsePoint, false},
      {"a cloud placeholder without its data", 0x20 | attributeReparsePoint | attributeRecallOnDataAccess,
       true},
      {"a file moved to remote storage", 0x20 | attributeOffline, true},
      {"a hydrated cloud file", 0x20 | attributeReparsePoint | 0x80000 /* pinned */, false},
  };
  for (const auto& c : cases) EXPECT_EQ(dataIsElsewhere(c.attributes), c.elsewhere) << c.what;
}
