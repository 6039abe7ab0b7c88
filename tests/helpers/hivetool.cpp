// Test helper that stands in for the two tools of the registry files step where Wine has
// none that works: "save HKLM\<hive> <file> /y" writes "hive HKLM\<hive>" to the file, as
// reg save writes the hive; "/y /vss <source> /d <file>" copies the source to the file, as
// esentutl does through a shadow copy, and fails like it on a file it cannot read. Any
// other arguments end with status 3, so a test sees arguments that the tools would refuse.
#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifdef _WIN32
static std::vector<fs::path> arguments(int, char**) {
  std::vector<fs::path> args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; list && i < count; ++i) args.emplace_back(list[i]);
  if (list) LocalFree(list);
  return args;
}
#else
static std::vector<fs::path> arguments(int argc, char** argv) { return {argv, argv + argc}; }
#endif

int main(int argc, char** argv) {
  std::vector<fs::path> args = arguments(argc, argv);
  if (args.size() == 5 && args[1] == "save" && args[4] == "/y") {
    std::ofstream out(args[3], std::ios::binary);
    out << "hive " << args[2].string();
    std::printf("The operation completed successfully.\n");
    return out.flush() ? 0 : 1;
  }
  if (args.size() == 6 && args[1] == "/y" && args[2] == "/vss" && args[4] == "/d") {
    std::error_code failed;
    fs::copy_file(args[3], args[5], fs::copy_options::overwrite_existing, failed);
    std::printf("%s\n", failed ? failed.message().c_str() : "Operation completed successfully.");
    return failed ? 1 : 0;
  }
  std::printf("unexpected arguments\n");
  return 3;
}
