#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/host/userrules.h"
#include "collectors/host/users.h"
#include "sys/windows.h"

namespace {

const wchar_t* const userListPath =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts\\UserList";

// Values planted under the login screen's real UserList key of the test's own prefix, and
// removed again with the keys the planting made.
class plantedUserList {
 public:
  plantedUserList() {
    const std::wstring parts[] = {
        L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\SpecialAccounts", userListPath};
    for (const std::wstring& path : parts) {
      HKEY key = nullptr;
      DWORD made = 0;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          nullptr, &key, &made) != ERROR_SUCCESS)
        return;
      if (made == REG_CREATED_NEW_KEY) created_.push_back(path);
      if (path == userListPath)
        key_ = key;
      else
        RegCloseKey(key);
    }
  }
  ~plantedUserList() {
    for (const std::wstring& name : names_) RegDeleteValueW(key_, name.c_str());
    if (key_) RegCloseKey(key_);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, it->c_str(), KEY_WOW64_64KEY, 0);
  }
  plantedUserList(const plantedUserList&) = delete;
  plantedUserList& operator=(const plantedUserList&) = delete;

  bool number(const std::wstring& name, DWORD n) {
    return set(name, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  }
  bool text(const std::wstring& name, const std::wstring& text) {
    return set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

 private:
  bool set(const std::wstring& name, DWORD kind, const BYTE* data, DWORD size) {
    if (!key_ || RegSetValueExW(key_, name.c_str(), 0, kind, data, size) != ERROR_SUCCESS) return false;
    names_.push_back(name);
    return true;
  }
  HKEY key_ = nullptr;
  std::vector<std::wstring> created_;
  std::vector<std::wstring> names_;
};

}  // namespace

TEST(LocalSid, ResolvesNamesOfThisMachine) {
  // Wine's prefix has its one user and the built-in groups.
  EXPECT_EQ(localSid(L"root"), "S-1-5-21-0-0-0-1000");
  EXPECT_EQ(localSid(L"Administrators"), "S-1-5-32-544");
  EXPECT_EQ(localSid(L"quillmor-nobody"), std::nullopt);
  EXPECT_EQ(localSid(L""), std::nullopt);
}

// Wine 8's NetUserEnum answers level 3 with ERROR_INVALID_LEVEL (124) and no buffer, so here
// the step shows how it notes a refused listing; the records and rules made from the level 3
// fields are covered by the portable tests (userrules_test.cpp).
TEST(LocalAccounts, ListsTheAccountDatabaseOrNotesWhyNot) {
  collection c;
  std::vector<account> accounts = localAccounts(*c.s, "Administrators");
  if (accounts.empty()) {
    EXPECT_EQ(c.notes(), std::vector<std::string>{"local accounts: error 124"});
    return;
  }
  EXPECT_TRUE(c.notes().empty());
  bool root = false;
  for (const account& a : accounts) root |= a.Name == "root" && a.ID == "S-1-5-21-0-0-0-1000";
  EXPECT_TRUE(root);
}

TEST(StepUsers, SavesListingsRaisesHiddenAccountsAndWritesTheAccounts) {
  plantedUserList hidden;
  ASSERT_TRUE(hidden.number(L"QuillmorBackdoor", 0));
  ASSERT_TRUE(hidden.number(L"quillmorshown", 1));
  ASSERT_TRUE(hidden.text(L"QuillmorText", L"0"));

  collection c;
  stepUsers(*c.s);

  auto leads = c.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  EXPECT_EQ(leads[0].Level, "high");
  EXPECT_EQ(leads[0].Title, "Account that is hidden from the login screen");
  EXPECT_EQ(leads[0].File, "users/accounts.jsonl");
  EXPECT_EQ(leads[0].Evidence, std::vector<std::string>{"quillmorbackdoor"});

  // The prefix's one profile is in ProfileList; its local account, where the listing works.
  const account* root = nullptr;
  for (const account& a : c.r->closeRecords().users)
    if (a.ID == "S-1-5-21-0-0-0-1000") root = &a;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(lower(root->Home), "c:\\users\\root");
  EXPECT_EQ(c.s->notes().found, strf("%zu accounts", c.r->closeRecords().users.size()));

  auto entries = c.packaged();
  ASSERT_TRUE(entries.contains("users/accounts.jsonl"));
  auto rows = jsonLines(entries["users/accounts.jsonl"]);
  ASSERT_EQ(rows.size(), c.r->closeRecords().users.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["name"], c.r->closeRecords().users[i].Name);
    EXPECT_EQ(rows[i]["id"], c.r->closeRecords().users[i].ID);
  }
  // Wine has net.exe, which prints its usage for these; quser it lacks, so that file is left out.
  EXPECT_TRUE(entries["users/accounts.txt"].starts_with("# net user\n")) << entries["users/accounts.txt"];
  EXPECT_TRUE(entries["users/administrators.txt"].starts_with("# net localgroup Administrators\n"));
  EXPECT_TRUE(
      entries["users/remote-desktop-users.txt"].starts_with("# net localgroup Remote Desktop Users\n"))
      << entries["users/remote-desktop-users.txt"];
  EXPECT_FALSE(entries.contains("users/logged-in.txt"));
}
