#pragma once
// Running a system program from a step: found in the system folders, started with the clean
// environment, under a time limit that the step's stop cuts short, its output captured up
// to a cap. One hanging or chattering program never holds up the step for long.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/waiting.h"

class step;

// Output kept from one program; what it writes beyond is read and dropped.
inline constexpr size_t cmdKeep = 64 << 20;
// How long the output may stay open after the program was ended.
inline constexpr std::chrono::seconds cmdPipeGrace{3};

struct captured {
  std::vector<std::byte> output;  // standard output and error together, in the order written
  std::optional<error>
      err;  // "exit status %d", "%s did not finish in %s", "stopped", or why it did not start
};

// Runs the program at `path` with the clean environment. `name` is how errors call it (the
// path when empty). Past `limit`, or when `stop` is requested, the program is terminated;
// what it wrote until then is returned with the error.
captured runCaptured(const std::string& path, const std::vector<std::string>& args,
                     std::chrono::nanoseconds limit, anyStop stop, const std::string& name = {},
                     std::chrono::nanoseconds pipeGrace = cmdPipeGrace);

// The system program `program` (given without extension, as "ipconfig"), run for the step.
// A program that this Windows does not have gives the error of findProgram.
captured cmd(step& s, std::chrono::nanoseconds limit, const std::string& program,
             const std::vector<std::string>& args);

// Stores what the program gave in the package under `name`, behind a header naming the
// program, its arguments and the time, and returns it as UTF-8. A program that is not on
// the machine leaves nothing and no note; one that failed without output leaves a note.
std::string save(step& s, const std::string& name, std::chrono::nanoseconds limit, const std::string& program,
                 const std::vector<std::string>& args);

// What save does once the program has run; the program is as the caller named it.
std::string keepOutput(step& s, const std::string& name, const std::string& program,
                       const std::vector<std::string>& args, const captured& got);
