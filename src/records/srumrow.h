#pragma once
// What the resource usage database (SRUM) recorded of a program, hour by hour: its network
// traffic and its disk use. Each row names the program and the user as the database's id
// map names them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct srumNetwork {
  std::string App;   // a program's path, a service's name or a packaged app's name
  std::string User;  // SID
  std::string Time;  // stamp form: the hour the row counts
  int64_t BytesSent = 0, BytesReceived = 0;
  int64_t InterfaceLuid = 0;
};

struct srumResources {
  std::string App, User, Time;
  int64_t ForegroundBytesRead = 0, ForegroundBytesWritten = 0, BackgroundBytesRead = 0,
          BackgroundBytesWritten = 0;
};

inline constexpr const char* srumNetworkFile = "traces/srum-network.jsonl";
inline constexpr const char* srumResourcesFile = "traces/srum-resources.jsonl";

// Every field is written; a text the database did not give is empty.
void to_json(nlohmann::ordered_json& j, const srumNetwork& r);
void to_json(nlohmann::ordered_json& j, const srumResources& r);
