#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/account.h"

class step;

// The account, group, share and session listings of the system's programs, the local
// accounts, the profiles' users and the accounts hidden from the login screen: "users/",
// the run's account list and the account leads.
void stepUsers(step& s);

// The local accounts of the account database in its order, their leads raised.
// `administrators` is the local name of the Administrators group.
std::vector<account> localAccounts(step& s, const std::string& administrators);

// The SID in text form of an account name as the local machine resolves it; nothing when it
// cannot be looked up. The name stays in the system's units, so that a name that is no valid
// UTF-16 is still asked for as the account database gave it.
std::optional<std::string> localSid(const std::wstring& name);
