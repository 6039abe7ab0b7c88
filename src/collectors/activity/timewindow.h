#pragma once
// Whether a record's time falls in the run's time window. Records carry seven digits of
// fraction and the window's start none, and "...:00.5Z" sorts before "...:00Z" as text though
// it is later: both are compared to the second.

#include <cstddef>
#include <string_view>

inline bool inWindow(std::string_view stamp, std::string_view since) {
  constexpr size_t toTheSecond = 19;
  return !stamp.empty() && stamp.substr(0, toTheSecond) >= since.substr(0, toTheSecond);
}
