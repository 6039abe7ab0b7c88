#pragma once

#include <string>

// The three digests of one file, lower-case hexadecimal; empty when not computed.
struct hashes {
  std::string MD5;
  std::string SHA1;
  std::string SHA256;
  bool operator==(const hashes&) const = default;
};
