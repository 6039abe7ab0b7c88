#pragma once
// The NTFS volumes that tests/access/make-images.sh makes with Debian's mkntfs and ntfs-3g
// (once per build tree), and The Sleuth Kit's tools as the reference reader of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The folder of the images, made on the first call; the mount needs root, as CI has.
inline std::string ntfsImages() {
  static const std::string folder = [] {
    std::string tests = std::string(QUILLMOR_TEST_DATA) + "/..";
    std::string out = tests + "/../build/ntfs-images";
    EXPECT_EQ(std::system(("bash " + tests + "/access/make-images.sh " + out).c_str()), 0);
    return out;
  }();
  return folder;
}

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
