#pragma once
// The visits and downloads of a browser's history database, read from its bytes in memory:
// Chromium's "History" (Chrome, Edge, Brave and the rest of the family) and Firefox's
// "places.sqlite". Each browser version has its own columns; what a version lacks is left
// empty and said in a note. Portable, so that it runs on test databases everywhere.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "records/browserdownload.h"
#include "records/browservisit.h"

// A history keeps years of visits; beyond these the rest of one database is left out with a
// note.
inline constexpr int64_t visitsMax = 200'000;
inline constexpr int64_t downloadsMax = 50'000;

// Whose history it is, written into every record read from it.
struct historyOwner {
  std::string browser;   // "Chromium" or "Firefox"
  std::string profile;   // the profile's folder name
  std::string user;      // the account whose profile holds it
  std::string database;  // the file's path on the machine
};

struct historyRead {
  std::vector<browserVisit> visits;
  std::vector<browserDownload> downloads;
  // What was left out and why: a database SQLite refused, missing tables or columns, caps.
  std::vector<std::string> notes;
};

// The limits of one read; the defaults are the ones above.
struct historyLimits {
  int64_t visits = visitsMax;
  int64_t downloads = downloadsMax;
};

// `database` is the file's bytes, `log` its "-wal" file's (empty when the machine had none);
// the log's committed transactions are laid over the file, and what of it was passed over is
// noted.
historyRead readChromiumHistory(std::vector<std::byte> database, std::span<const std::byte> log,
                                const historyOwner& owner, std::stop_token stop = {},
                                historyLimits limits = {});
historyRead readFirefoxPlaces(std::vector<std::byte> database, std::span<const std::byte> log,
                              const historyOwner& owner, std::stop_token stop = {},
                              historyLimits limits = {});

// Chromium counts microseconds since 1601 (as Windows' FILETIME, in whole microseconds),
// Firefox microseconds since 1970 (PRTime); both as text with all seven digits, empty for 0,
// for negative counts and for any a time text cannot hold.
std::string webkitTime(int64_t micros);
std::string prTime(int64_t micros);

// A file: address as a Windows path ("file:///C:/Users/Bob/x%20y.exe" is
// "C:\Users\Bob\x y.exe"); other texts unchanged.
std::string pathOfFileUrl(std::string_view url);
