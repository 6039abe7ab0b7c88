#include <gtest/gtest.h>

#include "kit/scratch.h"
#include "package/craftedzip.h"
#include "package/open.h"
#include "sys/windows.h"

namespace {
constexpr const char* password = "correct horse battery";

int openQuietly(const std::string& pkg, const std::string& target, std::string& err) {
  std::FILE* out = std::tmpfile();
  std::FILE* errFile = std::tmpfile();
  int status = openCommand({pkg, target}, openConsole{stdin, out, errFile, password});
  std::rewind(errFile);
  for (int c; (c = std::fgetc(errFile)) != EOF;) err += static_cast<char>(c);
  std::fclose(out);
  std::fclose(errFile);
  return status;
}

std::string longForm(const std::string& path) { return "\\\\?\\" + path; }

// The access list of path: whether it is protected from inheritance, and its entries.
struct aclFacts {
  bool protectedList = false;
  DWORD entries = 0;
};
aclFacts accessOf(const std::string& path) {
  std::wstring wide = u16w(longForm(path));
  DWORD need = 0;
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  std::vector<BYTE> sd(need);
  aclFacts a;
  if (need == 0 || !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need))
    return a;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd.data(), &control, &revision);
  a.protectedList = (control & SE_DACL_PROTECTED) != 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ACL_SIZE_INFORMATION info{};
  if (GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) && present && dacl &&
      GetAclInformation(dacl, &info, sizeof info, AclSizeInformation))
    a.entries = info.AceCount;
  return a;
}
}  // namespace

// Entries named like devices are kept under a prefixed name, paths far over 260 characters
// are written, and what open makes is for the person who opened it only.
TEST(OpenWindows, DeviceNamesLongPathsAndOwnerOnlyAccess) {
  scratchFolder dir;
  std::string deep;
  for (char c : {'d', 'e', 'f', 'g'}) deep += std::string(100, c) + "/";
  deep += "deep.txt";
  std::string pkg = dir.file("p.zip");
  sealBytes(pkg,
            craftedZip({{"NUL", "n", {}, {}},
                        {"con.txt", "c", {}, {}},
                        {"aux/x.txt", "x", {}, {}},
                        {deep, "deep", {}, {}}}),
            password);
  std::string target = dir.file("out");
  std::string err;
  ASSERT_EQ(openQuietly(pkg, target, err), 0) << err;

  struct {
    std::string relative, data;
  } cases[] = {{"_NUL", "n"}, {"_con.txt", "c"}, {"_aux\\x.txt", "x"}, {"", "deep"}};
  cases[3].relative = deep;
  for (char& c : cases[3].relative)
    if (c == '/') c = '\\';
  for (const auto& c : cases) {
    std::string path = joinPath(target, c.relative);
    auto bytes = readWhole(longForm(path));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), c.data) << c.relative;
  }
  EXPECT_GT(joinPath(target, cases[3].relative).size(), 400u);

  // Wine keeps no access list of its own for a file: it answers one made up from the Unix
  // permission bits (two entries, not protected), so the owner-only list is checked on Windows.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return;
  for (const std::string& made : {target, joinPath(target, "_aux"), joinPath(target, "_NUL")}) {
    aclFacts a = accessOf(made);
    EXPECT_TRUE(a.protectedList) << made;
    EXPECT_EQ(a.entries, 1u) << made;
  }
}
