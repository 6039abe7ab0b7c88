#pragma once
// What the account database, the profiles and the login screen's hidden list say about the
// machine's accounts. Portable, so that the rules run on test data everywhere.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/account.h"
#include "win/profiles.h"
#include "win/regdata.h"

// The package file that every account lead names.
inline constexpr const char* accountsFile = "users/accounts.jsonl";

// Entries of the account database read at most; a longer list is cut there.
inline constexpr uint32_t maxLocalAccounts = 10'000;
// UTF-16 units of an account name read at most.
inline constexpr size_t accountNameUnits = 1024;

// The fields of the account database's entry (USER_INFO_3) that the users step reads.
struct localUser {
  std::string name;
  uint32_t passwordAge = 0;  // seconds since the password was last set
  uint32_t privilege = 0;    // 0 guest, 1 user, 2 administrator
  uint32_t flags = 0;        // UF_ bits
  uint32_t lastLogon = 0;    // seconds since 1970 UTC; 0 when never
  uint32_t userId = 0;       // the relative ID
};

struct userFinding {
  std::string level, title, why, evidence;
};

struct judgedUser {
  account record;
  std::vector<userFinding> findings;  // in rule order
};

// The record of one local account and the leads of the account rules. `sid` is the
// account's SID in text form when it could be looked up (one that does not end in the
// entry's relative ID is taken for another account's and not used); `since` is the start of the run's
// time window; `administrators` the local name of the Administrators group.
judgedUser judgeLocalUser(const localUser& u, const std::optional<std::string>& sid,
                          std::chrono::system_clock::time_point now,
                          std::chrono::system_clock::time_point since, const std::string& administrators);

// How much of the account database's answer to read, and the trouble note to make.
struct accountListing {
  uint32_t take = 0;
  std::string note;  // empty when there is nothing to say
};

// From the result code of NetUserEnum, whether it gave a buffer, and its count of entries.
accountListing listingOf(uint32_t result, bool gotBuffer, uint32_t entriesRead);

// Gives every account whose ID is the profile's SID (ignoring case) the profile's folder;
// a profile that matches none becomes an account of its own, appended.
void addProfiles(std::vector<account>& accounts, const std::vector<profile>& profs);

// One lead per value of the login screen's UserList key that hides an account (a DWORD of 0),
// in the map's order.
std::vector<userFinding> hiddenAccounts(const regMap& userList);

// The local name of a group from what sidName gave for it: the part after the last backslash.
std::string groupName(std::string_view sidNameText);
