// lm.h needs the Windows types first.
// clang-format off
#include "sys/windows.h"
#include <lm.h>
#include <sddl.h>
// clang-format on

#include <mutex>
#include <optional>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/lines.h"
#include "collectors/host/userrules.h"
#include "collectors/host/users.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/handles_win.h"
#include "win/profiles.h"
#include "win/registry.h"

using namespace std::chrono_literals;

namespace {

struct savedOutput {
  const char* file;
  const char* program;
  std::vector<std::string> args;
  const char* groupSid;  // a built-in group whose local name ends the arguments, or none
};

const std::vector<savedOutput> outputs = {
    {"users/accounts.txt", "net", {"user"}, nullptr},
    {"users/administrators.txt", "net", {"localgroup"}, "S-1-5-32-544"},
    {"users/remote-desktop-users.txt", "net", {"localgroup"}, "S-1-5-32-555"},
    {"users/shares.txt", "net", {"share"}, nullptr},
    {"users/connected-shares.txt", "net", {"use"}, nullptr},
    {"users/sessions-from-others.txt", "net", {"session"}, nullptr},
    {"users/logged-in.txt", "quser", {}, nullptr},
    {"users/password-rules.txt", "net", {"accounts"}, nullptr},
};

constexpr auto outputLimit = 20s;

const regPath userList = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\SpecialAccounts\UserList)";

using netUserEnum = DWORD(WINAPI*)(LPCWSTR, DWORD, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, PDWORD);
using netApiBufferFree = DWORD(WINAPI*)(LPVOID);

// A buffer the network management functions allocated; only their own function frees it.
struct netBufferTraits {
  using type = BYTE*;
  static constexpr BYTE* invalid() { return nullptr; }
  static void close(BYTE* p) {
    if (auto release = systemFunction<netApiBufferFree>(L"netapi32.dll", "NetApiBufferFree")) release(p);
  }
};
using netBuffer = uniqueHandle<netBufferTraits>;

}  // namespace

std::optional<std::string> localSid(const std::wstring& name) {
  // An empty name would be read as the machine's own domain.
  if (name.empty()) return std::nullopt;
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  std::wstring domain(256, L'\0');
  SID_NAME_USE use;
  for (int tries = 0; tries < 2; ++tries) {
    DWORD sidSize = static_cast<DWORD>(sid.size()), domainSize = static_cast<DWORD>(domain.size());
    if (LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) {
      wchar_t* made = nullptr;
      if (!ConvertSidToStringSidW(sid.data(), &made)) return std::nullopt;
      localMemory<wchar_t> text(made);
      return narrow(std::wstring_view(text.get()));
    }
    // The sizes come back from the system; a domain name is never longer than a path.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sidSize > 4096 || domainSize > 32768)
      return std::nullopt;
    sid.resize(std::max<size_t>(sidSize, sid.size()));
    domain.resize(std::max<size_t>(domainSize, domain.size()));
  }
  return std::nullopt;
}

std::vector<account> localAccounts(step& s, const std::string& administrators) {
  std::vector<account> accounts;
  auto list = systemFunction<netUserEnum>(L"netapi32.dll", "NetUserEnum");
  if (!list) return accounts;
  BYTE* raw = nullptr;
  DWORD read = 0, total = 0;
  DWORD result = list(nullptr, 3, FILTER_NORMAL_ACCOUNT, &raw, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  netBuffer buffer(raw);
  accountListing listing = listingOf(result, buffer.get() != nullptr, read);
  if (!listing.note.empty()) s.warn("%s", listing.note.c_str());

  const auto* entries = reinterpret_cast<const USER_INFO_3*>(buffer.get());
  auto now = std::chrono::system_clock::now();
  // Every entry is in memory already, so a stopped step still keeps them all; only the
  // lookup of the security identifier, which may wait on a domain, is left out then.
  for (uint32_t i = 0; i < listing.take; ++i) {
    const USER_INFO_3& e = entries[i];
    std::wstring name;
    if (e.usri3_name) name.assign(e.usri3_name, wcsnlen(e.usri3_name, accountNameUnits));
    localUser u{narrow(name),  e.usri3_password_age, e.usri3_priv,
                e.usri3_flags, e.usri3_last_logon,   e.usri3_user_id};
    judgedUser judged =
        judgeLocalUser(u, s.over() ? std::nullopt : localSid(name), now, s.r.since, administrators);
    for (const userFinding& f : judged.findings)
      s.r.leads.add(f.level, f.title, f.why, accountsFile, f.evidence);
    accounts.push_back(std::move(judged.record));
  }
  return accounts;
}

void stepUsers(step& s) {
  std::string administrators = groupName(sidName("S-1-5-32-544"));
  for (const savedOutput& o : outputs) {
    std::vector<std::string> args = o.args;
    if (o.groupSid) args.push_back(groupName(sidName(o.groupSid)));
    (void)save(s, o.file, outputLimit, o.program, args);
  }

  std::vector<account> accounts = localAccounts(s, administrators);
  addProfiles(accounts, profiles());

  regValueMap hiding = regValues(HKEY_LOCAL_MACHINE, userList, view64);
  if (std::string left = hiding.leftOut(); !left.empty())
    s.warn("%s: %s", userList.text().c_str(), left.c_str());
  for (const userFinding& f : hiddenAccounts(hiding))
    s.r.leads.add(f.level, f.title, f.why, accountsFile, f.evidence);

  writeLines(s, accountsFile, accounts);
  s.say("%d accounts", static_cast<int>(accounts.size()));
  s.r.publish(s.name, [&](recordLists& l) { l.users = std::move(accounts); });
}
