#pragma once
// The NTFS volumes that tests/access/make-images.sh makes with Debian's mkntfs and ntfs-3g
// (once per build tree), and The Sleuth Kit's tools as the reference reader of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/file.h"

// The folder of the images, made on the first call; the mount needs root, as CI has.
std::string ntfsImages();

// What a command printed on its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The Sleuth Kit's address of an entry's data stream: "64" for the unnamed one, the entry,
// type and attribute number ("64-128-4") for a named one, as istat lists it.
inline std::string streamAddress(const std::string& image, const std::string& entry,
                                 const std::string& stream) {
  if (stream.empty()) return entry;
  std::string listing = commandOutput("istat " + image + " " + entry);
  std::string mark = "Name: " + stream + " ";
  size_t at = listing.find(mark);
  if (at == std::string::npos) return entry;
  size_t open = listing.rfind("(128-", at);
  size_t close = listing.find(')', open);
  return entry + "-" + listing.substr(open + 1, close - open - 1).substr(0);
}

// icat's copy of an entry ("64", "64-128-4") of an image.
inline std::string icat(const std::string& image, const std::string& address) {
  return commandOutput("icat " + image + " '" + address + "'");
}

// ifind's entry number of a path in an image.
inline std::string ifind(const std::string& image, const std::string& path) {
  std::string n = commandOutput("ifind -n '" + path + "' " + image);
  while (!n.empty() && n.back() == '\n') n.pop_back();
  return n;
}

// A volume's bytes in memory, to break or mend its records the way a disk or a hand does.
struct volumeBytes {
  std::vector<std::byte> all;
  uint32_t recordBytes = 1024;

  uint8_t& at(uint64_t offset) { return reinterpret_cast<uint8_t&>(all.at(offset)); }
  uint16_t u16(uint64_t offset) { return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8); }
  // A record by its number, which NTFS 3.1 writes into the record's own header: the file
  // table of this volume lies in a hundred pieces.
  uint64_t record(uint64_t entry) {
    for (uint64_t at = 0; at + recordBytes <= all.size(); at += recordBytes)
      if (std::memcmp(&all[at], "FILE", 4) == 0 &&
          (u16(at + 44) | static_cast<uint64_t>(u16(at + 46)) << 16) == entry)
        return at;
    ADD_FAILURE() << "no record " << entry;
    return 0;
  }
  // The offset of the first attribute of a type in a record.
  uint64_t attribute(uint64_t entry, uint32_t type) {
    uint64_t r = record(entry);
    uint64_t a = r + u16(r + 20);
    while (a + 8 < r + recordBytes) {
      uint32_t t = u16(a) | static_cast<uint32_t>(u16(a + 2)) << 16;
      uint32_t length = u16(a + 4) | static_cast<uint32_t>(u16(a + 6)) << 16;
      if (t == type) return a;
      if (t == 0xFFFFFFFF || length == 0) break;
      a += length;
    }
    ADD_FAILURE() << "no attribute " << type << " in entry " << entry;
    return r;
  }
};

inline volumeBytes readImage(const std::string& image) {
  volumeBytes v;
  auto f = osFile::openRead(image);
  EXPECT_TRUE(f.has_value());
  auto st = f->info();
  v.all.resize(static_cast<size_t>(st->size));
  size_t got = 0;
  while (got < v.all.size()) {
    readResult r = f->read(std::span(v.all).subspan(got));
    got += r.n;
    if (r.err || r.n == 0) break;
  }
  return v;
}
