#pragma once
// What the system says about who may reach a file or folder: whether its access list is
// protected from the folder above, and whom its entries let in.

#include <string>
#include <vector>

#include "sys/windows.h"

// Needs windows.h before it.
#include <sddl.h>

// Under Wine a file has no access list of its own: Wine answers one made up from the Unix
// permission bits, never protected, that always lets the system (S-1-5-18) in, and everyone
// (S-1-1-0) when the bits for others allow it. So there only whom it lets in can be checked.
inline bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

struct accessFacts {
  bool read = false;  // the access list could be read
  bool protectedList = false;
  std::vector<std::string> allowed;  // the SID of every entry that lets someone in
  size_t entries = 0;
};

inline std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::string out = narrow(std::wstring_view(text));
  LocalFree(text);
  return out;
}

inline accessFacts accessOf(const std::string& path) {
  std::wstring wide = u16w("\\\\?\\" + path);
  DWORD need = 0;
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  std::vector<BYTE> sd(need);
  accessFacts a;
  if (need == 0 || !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need))
    return a;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.data(), &control, &revision);
  a.protectedList = (control & SE_DACL_PROTECTED) != 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ACL_SIZE_INFORMATION info{};
  if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) || !present || !dacl ||
      !GetAclInformation(dacl, &info, sizeof info, AclSizeInformation))
    return a;
  a.read = true;
  a.entries = info.AceCount;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
      a.allowed.push_back(sidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
  }
  return a;
}

// The SID of the user this process runs as.
inline std::string currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD need = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<BYTE> buf(need);
  std::string sid;
  if (need > 0 && GetTokenInformation(token, TokenUser, buf.data(), need, &need))
    sid = sidText(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid);
  CloseHandle(token);
  return sid;
}

// Whom the list lets in besides the current user (and, under Wine, the system it always names).
inline std::vector<std::string> othersLetIn(const accessFacts& a) {
  std::vector<std::string> others;
  for (const std::string& sid : a.allowed)
    if (sid != currentUserSid() && !(underWine() && sid == "S-1-5-18")) others.push_back(sid);
  return others;
}
