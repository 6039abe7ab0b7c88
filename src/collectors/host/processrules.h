#pragma once
// What the process list says about the machine: the rules that raise leads, and the two
// ways a command line is read back when the list lacks it. Portable, so that they run on
// test data everywhere.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/process.h"

// One lead a rule raised about one process, and the file to sample with it (none when
// samplePath is empty).
struct processFinding {
  std::string level, title, why, evidence;
  std::string samplePath, sampleName;
};

// The leads of the process rules for the list, in list order and rule order.
// `windowsFolder` is the machine's Windows folder.
std::vector<processFinding> processFindings(const std::vector<process>& procs,
                                            std::string_view windowsFolder);

// True for the lower-cased file name of a command-line program (cmd, PowerShell, the script
// hosts and the Windows tools that download or run code).
bool isCommandLineProgram(std::string_view lowerName);

// True when more than half of the processes lack a command line, counting neither the idle
// process nor System.
bool missesCommandLines(const std::vector<process>& procs);

// The command lines that "wmic process get ProcessId,CommandLine /format:list" printed, by
// process ID.
std::map<int64_t, std::string> wmicCommandLines(std::string_view output);

// How the command line of a process comes back from the system: the text, or the size of
// buffer to try next (0: give up).
struct commandLineAnswer {
  std::string text;
  size_t retrySize = 0;
};

// Reads the answer of NtQueryInformationProcess for the command line: `buffer` as filled,
// `status` the call's result and `returned` the size it asked for.
commandLineAnswer commandLineFrom(std::span<const std::byte> buffer, long status, size_t returned);

// The longest command line kept in a record, in characters.
inline constexpr size_t commandChars = 4000;
