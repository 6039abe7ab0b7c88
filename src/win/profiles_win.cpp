#include <map>
#include <mutex>

#include "sys/handles_win.h"
#include "sys/windows.h"
#include "win/profiles.h"
#include "win/registry.h"

// Needs windows.h before it.
#include <sddl.h>

std::vector<profile> profiles() {
  const regPath list = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList)";
  std::vector<profileKey> keys;
  for (const auto& sub : regKeys(HKEY_LOCAL_MACHINE, list, view64)) {
    auto values = regValues(HKEY_LOCAL_MACHINE, list / sub, view64);
    auto path = values.find("profileimagepath");
    keys.push_back({sub.name, path == values.end() ? "" : path->second.text});
  }
  std::vector<std::string> folders;
  std::string users = place().driveRoot + "Users";
  if (auto names = listFolder(users)) {
    for (auto& name : *names) {
      auto info = statPath(users + "\\" + name);
      if (info && info->directory) folders.push_back(std::move(name));
    }
  }
  return mergeProfiles(keys, folders, place(), sidName);
}

static std::string lookUp(const std::string& sidText) {
  // An empty text names no account, although some parsers turn it into the null SID.
  if (sidText.empty()) return sidText;
  PSID made = nullptr;
  if (!ConvertStringSidToSidW(wz(u16(sidText)), &made)) return sidText;
  localMemory<void> sid(made);
  std::u16string name(256, u'\0'), domain(256, u'\0');
  SID_NAME_USE use;
  bool found = false;
  for (int tries = 0; tries < 2 && !found; ++tries) {
    DWORD nameLen = static_cast<DWORD>(name.size()), domainLen = static_cast<DWORD>(domain.size());
    found = LookupAccountSidW(nullptr, sid.get(), reinterpret_cast<wchar_t*>(name.data()), &nameLen,
                              reinterpret_cast<wchar_t*>(domain.data()), &domainLen, &use);
    if (found) {
      name.resize(nameLen);
      domain.resize(domainLen);
    } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      name.assign(std::max<DWORD>(nameLen, 1), u'\0');
      domain.assign(std::max<DWORD>(domainLen, 1), u'\0');
    } else {
      break;
    }
  }
  if (!found) return sidText;
  if (domain.empty()) return narrow(name);
  return narrow(domain) + "\\" + narrow(name);
}

std::string sidName(const std::string& sid) {
  static std::mutex mu;
  static std::map<std::string, std::string> cache;
  {
    std::lock_guard lock(mu);
    if (auto hit = cache.find(sid); hit != cache.end()) return hit->second;
  }
  // Looked up without the lock: an account on an unreachable domain may take long, and
  // other steps should not wait for it.
  std::string text = lookUp(sid);
  std::lock_guard lock(mu);
  return cache.try_emplace(sid, std::move(text)).first->second;
}
