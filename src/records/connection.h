#pragma once
// One row of the system's TCP and UDP endpoint tables.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct conn {
  std::string Proto;  // "tcp", "tcp6", "udp" or "udp6"
  std::string Local;
  std::string Remote;  // TCP rows that are not listening only
  std::string State;   // TCP rows only
  int64_t PID = 0;
  std::string Process;  // the owner's name from the process list
};

// Empty texts and a zero PID are left out; proto and local are always written.
void to_json(nlohmann::ordered_json& j, const conn& c);
