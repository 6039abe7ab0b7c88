#pragma once
// One download that a browser's history recorded: where the file went and where it came from.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct browserDownload {
  std::string Browser;  // as in browserVisit
  std::string Profile;
  std::string User;
  std::string Target;    // the file's path on the machine
  std::string Url;       // the first address of the chain, the one asked for
  std::string FinalUrl;  // the last, after redirects, the one the bytes came from
  std::string Referrer;
  int64_t Size = 0;   // bytes received
  std::string Start;  // with all seven digits; empty when the history holds none
  std::string End;
  std::string Danger;  // the browser's verdict, by name where known, else its number
  std::string State;   // complete, cancelled, interrupted..., likewise
  std::string Mime;
  std::string Database;
};

void to_json(nlohmann::ordered_json& j, const browserDownload& d);
