#pragma once

#include <cstdint>
#include <string>

// The parsed command line of a collection run.
struct options {
  std::string out;        // folder for the package; empty: chosen automatically
  std::string recipient;  // public key text; empty: password mode
  std::string caseName;   // put in front of the host name in the file name
  int64_t days = 30;      // how many days back the collectors look
  int64_t maxMB = 4096;   // bound of uncompressed data in the package, MiB
  bool quick = false;
  bool full = false;
  bool noSamples = false;
  bool yes = false;
  bool elevated = false;  // this copy was started by the elevation restart
};
