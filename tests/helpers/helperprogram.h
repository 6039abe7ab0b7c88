#pragma once
// Where the helper programs of this folder are: built beside the test programs.

#include <string>

#ifdef _WIN32
#include <random>

#include "base/text.h"
#include "sys/windows.h"
#include "win/paths.h"
#else
#include <filesystem>
#endif

inline std::string helperProgram(const std::string& name) {
#ifdef _WIN32
  std::wstring self(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  std::string path = narrow(std::wstring_view(self.data(), n));
  return path.substr(0, path.rfind('\\') + 1) + name + ".exe";
#else
  std::error_code failed;
  return (std::filesystem::read_symlink("/proc/self/exe", failed).parent_path() / name).string();
#endif
}

#ifdef _WIN32
// A copy of a helper program in the system folder, where findProgram looks for the system
// programs, under a name that no system tool has; removed at the end. Needs the rights that
// the Wine prefix gives.
class systemCopy {
 public:
  explicit systemCopy(const std::string& helper)
      : name_(strf("quillmor-test-%s-%08x", helper.c_str(), std::random_device{}())),
        path_(place().system + "\\" + name_ + ".exe") {
    copied_ = CopyFileW(u16w(helperProgram(helper)).c_str(), u16w(path_).c_str(), TRUE) != 0;
  }
  ~systemCopy() {
    if (copied_) DeleteFileW(u16w(path_).c_str());
  }
  systemCopy(const systemCopy&) = delete;
  systemCopy& operator=(const systemCopy&) = delete;

  bool copied() const { return copied_; }
  // As cmd and save take it: without the extension.
  const std::string& name() const { return name_; }

 private:
  std::string name_, path_;
  bool copied_ = false;
};
#endif
