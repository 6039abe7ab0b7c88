#pragma once
// The narrow seam through which a program is run: started by its full path with its own
// environment and no standard input, its standard output and error read together in the
// order it wrote them, ended when a deadline passes or a stop is requested. Windows and
// POSIX each start and watch the program their own way (childprocess.h); how long to wait
// and when to give up is decided here, once, for both.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/waiting.h"

// Takes the output piece by piece, on the thread that runs the program.
using outputSink = std::function<void(std::span<const std::byte>)>;

struct programRun {
  std::string path;               // the program's full path; nothing is searched for
  std::vector<std::string> args;  // after the program itself
  std::vector<std::string> env;   // NAME=value, the program's whole environment
  std::chrono::steady_clock::time_point deadline;
  anyStop stop;
  // How long the output may stay open after the program has ended: a child of the program
  // may hold it, and nobody can be made to close it.
  std::chrono::nanoseconds pipeGrace = std::chrono::seconds(3);
};

enum class endedBy { exit, deadline, stop };

struct programEnd {
  endedBy by = endedBy::exit;
  // The program's exit status when it ended by itself (on POSIX, 128 + the signal that
  // ended it, as shells write it).
  int64_t exitCode = 0;
};

// Runs the program until it has ended and its output is closed, or the pipe grace after
// its end is over. At the deadline or the stop it is terminated, and what it wrote until
// then is still read. A stop requested before the start starts nothing. The error tells
// why the program did not start.
result<programEnd> runProgram(const programRun& what, const outputSink& out);

// The environment as CreateProcessW takes it with CREATE_UNICODE_ENVIRONMENT: each
// NAME=value in UTF-16 ended by a zero unit, sorted by name without regard to letter case,
// and one more zero unit at the end. Empty entries are left out, as one would end the block.
std::u16string environmentBlock(const std::vector<std::string>& env);
