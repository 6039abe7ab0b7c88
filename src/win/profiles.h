#pragma once
// The user profiles of the machine and the account names behind SIDs.

#include <functional>
#include <string>
#include <vector>

#include "win/paths.h"

struct profile {
  std::string user;  // the account, or the folder name for a profile found only as a folder
  std::string dir;   // the profile folder, expanded
  std::string sid;   // the ProfileList key name as it is (".bak" included); empty for a folder only
  bool operator==(const profile&) const = default;
};

// One key of ProfileList: its name and the ProfileImagePath text as stored.
struct profileKey {
  std::string sid;
  std::string imagePath;
};

// The profiles of ProfileList first (a folder listed once, by the first key naming it),
// then the folders under the drive's Users folder that no key named, except the default
// profile's folders. `folders` are the names of the folders found there.
std::vector<profile> mergeProfiles(const std::vector<profileKey>& keys,
                                   const std::vector<std::string>& folders, const windowsPlace& at,
                                   const std::function<std::string(const std::string&)>& nameOf);

// The machine's profiles; what cannot be read is left out.
std::vector<profile> profiles();

// "DOMAIN\name" of the account behind a SID (the name alone when there is no domain), or
// the SID text itself when it has none. Each SID is looked up once per run.
std::string sidName(const std::string& sid);
