#include "collectors/host/userrules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace {

using namespace std::chrono;
using list = std::vector<std::string>;

const system_clock::time_point now = sys_days{year{2024} / 5 / 3} + hours(10) + minutes(11) + seconds(12);
const system_clock::time_point weekAgo = now - days(7);
constexpr uint32_t daySeconds = 24 * 3600;
constexpr uint32_t disabled = 2, noPassword = 32;

localUser user(std::string name, uint32_t rid, uint32_t privilege = 1, uint32_t flags = 0,
               uint32_t passwordAge = 30 * daySeconds, uint32_t lastLogon = 0) {
  return {std::move(name), passwordAge, privilege, flags, lastLogon, rid};
}

list said(const std::vector<userFinding>& found) {
  list out;
  for (const auto& f : found) out.push_back(f.level + " " + f.title + ": " + f.evidence);
  return out;
}

std::string jsonOf(const account& a) { return nlohmann::ordered_json(a).dump(); }

regValue value(std::string name, uint32_t kind, uint64_t number, std::string text = "") {
  regValue v;
  v.name = std::move(name);
  v.kind = kind;
  v.number = number;
  v.text = text.empty() && kind == regKind::dword ? std::to_string(number) : std::move(text);
  return v;
}

}  // namespace

TEST(JudgeLocalUser, RecordAndAccountRules) {
  const std::string sid = "S-1-5-21-11-22-33-";
  struct {
    std::string what;
    localUser u;
    std::optional<std::string> sid;
    std::string json;
    list leads;
  } cases[] = {
      {"a disabled built-in guest",
       user("Guest", 501, 0, disabled | noPassword),
       sid + "501",
       R"({"name":"Guest","id":"S-1-5-21-11-22-33-501","password":"account is off","password_changed":"2024-04-03"})",
       {}},
      {"the built-in guest switched on",
       user("Guest", 501, 0, noPassword, 0),
       sid + "501",
       R"({"name":"Guest","id":"S-1-5-21-11-22-33-501","password":"not required"})",
       {"medium The guest account is on: Guest"}},
      {"the guest switched on whose SID was not found",
       user("Guest", 501, 0, noPassword, 0),
       std::nullopt,
       R"({"name":"Guest","id":"501","password":"not required"})",
       {"medium The guest account is on: Guest"}},
      {"an administrator whose password was set two days ago, with a localized group",
       user("helpdesk", 1002, 2, 0, 2 * daySeconds + 60, 1714557072),
       sid + "1002",
       R"({"name":"helpdesk","id":"S-1-5-21-11-22-33-1002","groups":["Administratoren"],"password":"set",)"
       R"("password_changed":"2024-05-01","note":"last login 2024-05-01T09:51:12Z"})",
       {"medium Administrator account with a new password: helpdesk, password set 2024-05-01"}},
      {"an administrator with a password age of 0, which is now",
       user("root", 1003, 2, 0, 0),
       sid + "1003",
       R"({"name":"root","id":"S-1-5-21-11-22-33-1003","groups":["Administratoren"],"password":"set"})",
       {"medium Administrator account with a new password: root, password set "}},
      {"an administrator whose password is older than the window",
       user("Administrator", 500, 2, 0, 8 * daySeconds),
       sid + "500",
       R"({"name":"Administrator","id":"S-1-5-21-11-22-33-500","groups":["Administratoren"],"password":"set",)"
       R"("password_changed":"2024-04-25"})",
       {}},
      {"a disabled administrator with a new password",
       user("old", 1004, 2, disabled, daySeconds),
       sid + "1004",
       R"({"name":"old","id":"S-1-5-21-11-22-33-1004","groups":["Administratoren"],"password":"account is off",)"
       R"("password_changed":"2024-05-02"})",
       {}},
      {"a new administrator with a dollar sign: both rules, in order",
       user("svc$", 1005, 2, 0, 3600),
       std::nullopt,
       R"({"name":"svc$","id":"1005","groups":["Administratoren"],"password":"set","password_changed":"2024-05-03"})",
       {"medium Administrator account with a new password: svc$, password set 2024-05-03",
        "high Account whose name ends with a dollar sign: svc$"}},
      {"a disabled account with a dollar sign still raises its lead",
       user("svc$", 1006, 1, disabled),
       sid + "1006",
       R"({"name":"svc$","id":"S-1-5-21-11-22-33-1006","password":"account is off","password_changed":"2024-04-03"})",
       {"high Account whose name ends with a dollar sign: svc$"}},
      {"a name that the lookup took for another account's",
       user("NETWORK", 1008),
       "S-1-5-2",
       R"({"name":"NETWORK","id":"1008","password":"set","password_changed":"2024-04-03"})",
       {}},
      {"a last logon in 1970 is no login time",
       user("bob", 1007, 1, 0, 30 * daySeconds, 3600),
       sid + "1007",
       R"({"name":"bob","id":"S-1-5-21-11-22-33-1007","password":"set","password_changed":"2024-04-03"})",
       {}},
  };
  for (const auto& c : cases) {
    judgedUser got = judgeLocalUser(c.u, c.sid, now, weekAgo, "Administratoren");
    EXPECT_EQ(jsonOf(got.record), c.json) << c.what;
    EXPECT_EQ(said(got.findings), c.leads) << c.what;
    for (const auto& f : got.findings) EXPECT_FALSE(f.why.empty()) << c.what;
  }
}

TEST(AccountRecord, LeavesOutWhatIsEmptyButNameAndId) {
  account bare;
  bare.Name = "olduser";
  bare.Home = "C:\\Users\\olduser";
  EXPECT_EQ(jsonOf(bare), R"({"name":"olduser","id":"","home":"C:\\Users\\olduser"})");
  EXPECT_EQ(jsonOf(account{}), R"({"name":"","id":""})");
  account full{"a", "S-1-5-21-1-2-3-1001", "C:\\Users\\a", {"Administrators"}, "set", "2024-05-01", "n"};
  EXPECT_EQ(jsonOf(full),
            R"({"name":"a","id":"S-1-5-21-1-2-3-1001","home":"C:\\Users\\a","groups":["Administrators"],)"
            R"("password":"set","password_changed":"2024-05-01","note":"n"})");
}

TEST(ListingOf, ReadsWhatCameBackUpToTheBound) {
  struct {
    uint32_t result;
    bool buffer;
    uint32_t entries;
    uint32_t take;
    std::string note;
  } cases[] = {
      {0, true, 3, 3, ""},
      {0, true, 0, 0, ""},
      {124, false, 0, 0, "local accounts: error 124"},
      {234, true, 5, 0, "local accounts: error 234"},
      {0, false, 2, 0, "local accounts: error 0"},
      {0, true, 10'000, 10'000, ""},
      {0, true, 10'001, 10'000, "local accounts: 10001 entries, only the first 10000 were read"},
  };
  for (const auto& c : cases) {
    accountListing got = listingOf(c.result, c.buffer, c.entries);
    EXPECT_EQ(got.take, c.take) << c.result << " " << c.entries;
    EXPECT_EQ(got.note, c.note) << c.result << " " << c.entries;
  }
}

TEST(AddProfiles, GivesMatchingAccountsTheirHomeAndAppendsTheRest) {
  std::vector<account> accounts = {
      {"Administrator", "S-1-5-21-1-2-3-500", "", {"Administrators"}, "set", "", ""},
      {"bob", "S-1-5-21-1-2-3-1001", "", {}, "set", "", ""},
      {"carol", "1002", "", {}, "set", "", ""}};
  std::vector<profile> profs = {
      {"PC\\bob", "C:\\Users\\bob", "s-1-5-21-1-2-3-1001"},        // the SID in another case
      {"CORP\\alice", "C:\\Users\\alice", "S-1-5-21-9-9-9-1105"},  // a domain user
      {"carol", "C:\\Users\\carol", ""},                           // a folder without a profile entry
      {"olduser", "C:\\Users\\olduser", ""},                       // another: not matched to the one before
  };
  addProfiles(accounts, profs);
  list got;
  for (const account& a : accounts) got.push_back(jsonOf(a));
  EXPECT_EQ(
      got,
      (list{
          R"({"name":"Administrator","id":"S-1-5-21-1-2-3-500","groups":["Administrators"],"password":"set"})",
          R"({"name":"bob","id":"S-1-5-21-1-2-3-1001","home":"C:\\Users\\bob","password":"set"})",
          R"({"name":"carol","id":"1002","password":"set"})",
          R"({"name":"CORP\\alice","id":"S-1-5-21-9-9-9-1105","home":"C:\\Users\\alice"})",
          R"({"name":"carol","id":"","home":"C:\\Users\\carol"})",
          R"({"name":"olduser","id":"","home":"C:\\Users\\olduser"})",
      }));
}

TEST(HiddenAccounts, OnlyADwordOfZeroHidesAnAccount) {
  regMap values;
  for (const regValue& v : {value("Support", regKind::dword, 0), value("helper", regKind::dword, 1),
                            value("texted", regKind::string, 0, "0"), value("wide", regKind::qword, 0, "0"),
                            value("", regKind::dword, 0), value("SQLAgent$X", regKind::dword, 0)})
    values[lower(v.name)] = v;
  auto found = hiddenAccounts(values);
  EXPECT_EQ(said(found), (list{"high Account that is hidden from the login screen: sqlagent$x",
                               "high Account that is hidden from the login screen: support"}));
  EXPECT_TRUE(hiddenAccounts({}).empty());
}

TEST(GroupName, TakesThePartAfterTheLastBackslash) {
  EXPECT_EQ(groupName("BUILTIN\\Administrators"), "Administrators");
  EXPECT_EQ(groupName("VORDEFINIERT\\Remotedesktopbenutzer"), "Remotedesktopbenutzer");
  EXPECT_EQ(groupName("S-1-5-32-555"), "S-1-5-32-555");
  EXPECT_EQ(groupName("A\\B\\C"), "C");
}
