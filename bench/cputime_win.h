#pragma once
// User and kernel time of this process: on a machine shared with other work the wall time
// wanders, the processor time much less. Plain Win32, so the floor walk stays free of our code.

#include <windows.h>

inline double cpuSeconds() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}
