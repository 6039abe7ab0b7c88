#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "app/console.h"
#include "app/machine.h"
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

// Wine gives a program a working console only when it runs on a terminal: without one,
// AllocConsole succeeds but every console call then fails. scripts/e2e runs these tests
// on a terminal (under script); a plain ctest run skips them.
bool onAConsole() {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool usable = GetConsoleScreenBufferInfo(screen, &info);
  CloseHandle(screen);
  return usable;
}

// A screen buffer of the test's own, read back as UTF-16, which is what a person sees
// whatever the console's code page (437 under Wine).
TEST(consoleWindows, writesTheConsoleAsUtf16) {
  if (!onAConsole()) GTEST_SKIP() << "needs a console: run on a terminal";
  HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  std::FILE* out = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(screen), _O_BINARY), "wb");
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IOFBF, 512);  // so that "before" waits in the stream
  std::fputs("before ", out);
  printText(out, "Writing to %s|",
            "E:\\Beweisst\xc3\xbc"
            "cke\\\xe2\x82\xac\xce\xa9\xd0\xb6");
  writeText(out, "bad \xff.");

  std::wstring shown(64, L'\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0},
                                          &read));
  shown.resize(read);
  std::wstring want = L"before Writing to E:\\Beweisst\u00fccke\\\u20ac\u03a9\u0436|bad ?.";
  EXPECT_EQ(narrow(shown.substr(0, want.size())), narrow(want));
  std::fclose(out);
}

// Every press reaches the interrupt task, also after the second: the one at the final
// pause may be the third.
TEST(consoleWindows, everyCtrlCReachesTheInterruptTask) {
  if (!onAConsole()) GTEST_SKIP() << "needs a console: run on a terminal";
  static std::atomic<int> presses = 0;
  onInterrupt([] { ++presses; });
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (presses < i && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(presses, i);
  }
}

}  // namespace
