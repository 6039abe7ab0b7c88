#pragma once
// Bounded, read-only reading of the live registry. Every operation opens the key, reads
// it completely, closes it, and answers an empty result when the key is missing or
// unreadable, so that collectors never handle registry errors.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "sys/windows.h"
#include "win/regdata.h"

using regClock = std::chrono::system_clock::time_point;

// An open key, closed by its destructor; move-only.
class regKey {
 public:
  explicit regKey(HKEY key = nullptr) : key_(key) {}
  ~regKey();
  regKey(regKey&& o) noexcept : key_(std::exchange(o.key_, nullptr)) {}
  regKey& operator=(regKey&& o) noexcept;
  regKey(const regKey&) = delete;
  regKey& operator=(const regKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

// Collectors pass this with every HKEY_LOCAL_MACHINE path and 0 with HKEY_USERS paths.
constexpr REGSAM view64 = KEY_WOW64_64KEY;

// Opens the key for reading (KEY_READ combined with the view option).
result<regKey> regOpen(HKEY root, std::string_view path, REGSAM view);

// Lower-cased value name -> value; the default value under "".
std::map<std::string, regValue> regValues(HKEY root, std::string_view path, REGSAM view,
                                          const regBounds& bounds = {});

// Subkey name (exact letter case) -> its last write time. With HKEY_USERS and an empty
// path: the loaded user hives by their SIDs.
std::map<std::string, regClock> regKeys(HKEY root, std::string_view path, REGSAM view,
                                        const regBounds& bounds = {});

// The key's own last write time; the zero time when it cannot be opened or asked.
regClock regTime(HKEY root, std::string_view path, REGSAM view);
