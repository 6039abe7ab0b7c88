// What reaches a program started on Windows: the clean environment and nothing of ours.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/cmd.h"
#include "sys/windows.h"
#include "win/paths.h"

using namespace std::chrono;

TEST(RunCapturedWindows, TheProgramGetsTheCleanEnvironmentOnly) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUILLMOR_PASSWORD", L"secret-of-the-test"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", L"C:\\evil"));
  auto shell = findProgram("cmd");
  ASSERT_TRUE(shell.has_value());
  auto got = runCaptured(*shell, {"/c", "set"}, 60s, {});
  SetEnvironmentVariableW(L"QUILLMOR_PASSWORD", nullptr);
  EXPECT_FALSE(got.err.has_value()) << got.err->text();
  std::string output(reinterpret_cast<const char*>(got.output.data()), got.output.size());
  EXPECT_EQ(output.find("QUILLMOR_PASSWORD"), std::string::npos) << output;
  EXPECT_EQ(output.find("C:\\evil"), std::string::npos) << output;
  EXPECT_NE(output.find("PATHEXT=.COM;.EXE;.BAT;.CMD"), std::string::npos) << output;
  EXPECT_NE(output.find("SystemRoot=" + place().windows), std::string::npos) << output;
}
