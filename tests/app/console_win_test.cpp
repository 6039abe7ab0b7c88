#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "app/console.h"
#include "base/cmdline.h"
#include "base/text.h"
#include "kit/quoting_cases.h"
#include "sys/windows.h"

// After windows.h, which it needs; WIN32_LEAN_AND_MEAN leaves it out of there.
#include <shellapi.h>

namespace {

std::vector<std::string> splitLikeWindows(const std::string& commandLine) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(u16w(commandLine).c_str(), &count);
  if (!list) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(std::wstring_view(list[i])));
  LocalFree(list);
  return args;
}

TEST(cmdlineWindows, commandLineToArgvGivesEveryArgumentBack) {
  std::vector<std::string> args = {"first"};
  for (const quotingCase& c : quotingCases) args.push_back(c.arg);
  args.push_back(R"(ends in a quote")");
  args.push_back(R"(\\\"\\)");
  args.push_back(R"("")");
  args.push_back("last");
  for (const quotingCase& c : quotingCases) {
    SCOPED_TRACE("[" + c.arg + "]");
    std::vector<std::string> one = {c.arg};
    std::vector<std::string> back = splitLikeWindows("prog.exe " + joinArgs(one));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], c.arg);
  }
  std::vector<std::string> back = splitLikeWindows("\"C:\\Program Files\\q.exe\" " + joinArgs(args));
  ASSERT_FALSE(back.empty());
  back.erase(back.begin());
  EXPECT_EQ(back, args);
}

std::filesystem::path besideThisProgram(const std::string& name) {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return std::filesystem::path(std::wstring(path, n)).parent_path() / name;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The helper writes its current folder and its arguments, each ended by a NUL, the way
// its own CommandLineToArgvW split them.
TEST(consoleWindows, runElevatedHandsOverArgumentsAndFolder) {
  std::filesystem::path helper = besideThisProgram("args-to-file.exe");
  ASSERT_TRUE(std::filesystem::exists(helper)) << "build the target args-to-file first";
  std::filesystem::path report =
      std::filesystem::temp_directory_path() / strf("quillmor-elevated-%08x.txt", std::random_device{}());
  std::vector<std::string> args = {
      narrow(report.wstring()), "", "a b", R"(say "hi")", R"(C:\my dir\)", "caf\xc3\xa9", "-elevated"};
  ASSERT_TRUE(runElevated(narrow(helper.wstring()), args));

  // The shell starts the copy on its own; wait for its report, bounded so that a copy
  // that never runs fails the test instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(report));
  std::string expected = narrow(std::filesystem::current_path().wstring()) + '\0';
  for (size_t i = 1; i < args.size(); ++i) expected += args[i] + '\0';
  EXPECT_EQ(readAll(report), expected);
  std::filesystem::remove(report);
}

}  // namespace
