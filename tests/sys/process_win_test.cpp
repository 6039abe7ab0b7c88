// What reaches a program started on Windows: the clean environment and nothing of ours.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "collect/cmd.h"
#include "sys/windows.h"
#include "win/paths.h"

using namespace std::chrono;

namespace {
// Sets a variable of the test's own environment and puts back the old value at the end.
class plantedVariable {
 public:
  plantedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::wstring old(32767, L'\0');
    DWORD n = GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
    if (n > 0 && n < old.size()) old_ = old.substr(0, n);
    SetEnvironmentVariableW(name, value);
  }
  ~plantedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};
}  // namespace

TEST(RunCapturedWindows, TheProgramGetsTheCleanEnvironmentOnly) {
  plantedVariable password(L"QUILLMOR_PASSWORD", L"secret-of-the-test");
  plantedVariable path(L"PATH", L"C:\\evil");
  auto shell = findProgram("cmd");
  ASSERT_TRUE(shell.has_value());
  auto got = runCaptured(*shell, {"/c", "set"}, 60s, {});
  EXPECT_FALSE(got.err.has_value()) << got.err->text();
  std::string output(reinterpret_cast<const char*>(got.output.data()), got.output.size());
  EXPECT_EQ(output.find("QUILLMOR_PASSWORD"), std::string::npos) << output;
  EXPECT_EQ(output.find("C:\\evil"), std::string::npos) << output;
  EXPECT_NE(output.find("PATHEXT=.COM;.EXE;.BAT;.CMD"), std::string::npos) << output;
  EXPECT_NE(output.find("SystemRoot=" + place().windows), std::string::npos) << output;
}
