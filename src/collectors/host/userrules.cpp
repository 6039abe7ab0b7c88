#include "collectors/host/userrules.h"

#include "base/stamp.h"
#include "base/text.h"

namespace {

constexpr uint32_t accountDisabled = 0x0002;      // UF_ACCOUNTDISABLE
constexpr uint32_t passwordNotRequired = 0x0020;  // UF_PASSWD_NOTREQD
constexpr uint32_t adminPrivilege = 2;            // USER_PRIV_ADMIN
constexpr uint32_t guestRid = 501;

const userFinding newAdminPassword{"medium", "Administrator account with a new password",
                                   "It was created or its password was set in the last days. Make sure that "
                                   "you know why.",
                                   ""};
const userFinding guestOn{"medium", "The guest account is on", "It is off on a normal Windows.", ""};
const userFinding dollarName{"high", "Account whose name ends with a dollar sign",
                             "Such accounts do not show up in \"net user\". Attackers use that.", ""};
const userFinding hiddenFromLogin{
    "high", "Account that is hidden from the login screen",
    "Back door accounts are hidden this way. A few programs do it for service accounts.", ""};

userFinding with(const userFinding& rule, std::string evidence) {
  userFinding f = rule;
  f.evidence = std::move(evidence);
  return f;
}

}  // namespace

judgedUser judgeLocalUser(const localUser& u, const std::optional<std::string>& sid,
                          std::chrono::system_clock::time_point now,
                          std::chrono::system_clock::time_point since, const std::string& administrators) {
  judgedUser out;
  account& a = out.record;
  a.Name = u.name;
  // A name can also be read as another account's (a well-known one, a domain's); a SID
  // that does not end in the entry's relative ID is not this account's.
  std::string rid = std::to_string(u.userId);
  a.ID = sid && endsWith(*sid, "-" + rid) ? *sid : rid;
  bool disabled = (u.flags & accountDisabled) != 0;
  a.Password = disabled ? "account is off" : (u.flags & passwordNotRequired) ? "not required" : "set";
  auto changed = now - std::chrono::seconds(u.passwordAge);
  if (u.passwordAge != 0) a.Changed = rfc3339(changed).substr(0, 10);
  bool admin = u.privilege == adminPrivilege;
  if (admin) a.Groups = {administrators};
  // A time that stamp leaves empty (1970 and before) is no login anybody could read.
  if (u.lastLogon != 0) {
    std::string at = stamp(std::chrono::system_clock::time_point(std::chrono::seconds(u.lastLogon)));
    if (!at.empty()) a.Note = "last login " + at;
  }

  if (!disabled && admin && changed > since)
    out.findings.push_back(with(newAdminPassword, a.Name + ", password set " + a.Changed));
  // The relative ID tells the built-in guest also when its SID could not be looked up.
  if (!disabled && (endsWith(a.ID, "-501") || u.userId == guestRid))
    out.findings.push_back(with(guestOn, a.Name));
  if (endsWith(a.Name, "$")) out.findings.push_back(with(dollarName, a.Name));
  return out;
}

accountListing listingOf(uint32_t result, bool gotBuffer, uint32_t entriesRead) {
  if (result != 0) return {0, strf("local accounts: error %u", result)};
  if (!gotBuffer) return {0, "local accounts: error 0"};  // a success that gave nothing to read
  // A longer list is read up to the bound rather than dropped: what was read is still evidence.
  if (entriesRead > maxLocalAccounts)
    return {maxLocalAccounts,
            strf("local accounts: %u entries, only the first %u were read", entriesRead, maxLocalAccounts)};
  return {entriesRead, ""};
}

void addProfiles(std::vector<account>& accounts, const std::vector<profile>& profs) {
  for (const profile& p : profs) {
    bool matched = false;
    if (!p.sid.empty()) {
      std::string sid = lower(p.sid);
      for (account& a : accounts) {
        if (lower(a.ID) != sid) continue;
        a.Home = p.dir;
        matched = true;
      }
    }
    if (!matched) {
      account a;
      a.Name = p.user;
      a.ID = p.sid;
      a.Home = p.dir;
      accounts.push_back(std::move(a));
    }
  }
}

std::vector<userFinding> hiddenAccounts(const regMap& userList) {
  std::vector<userFinding> found;
  for (const auto& [key, v] : userList) {
    // The key's default value names no account.
    if (v.name.empty() || v.kind != regKind::dword || v.number != 0) continue;
    found.push_back(with(hiddenFromLogin, lower(v.name)));
  }
  return found;
}

std::string groupName(std::string_view sidNameText) {
  size_t cut = sidNameText.rfind('\\');
  return std::string(cut == std::string_view::npos ? sidNameText : sidNameText.substr(cut + 1));
}
