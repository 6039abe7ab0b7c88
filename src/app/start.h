#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/options.h"

// The work that start hands on. Tests put stand-ins here so that they never begin a
// real collection, never wait at a prompt and never make real keys.
struct commands {
  std::function<int(options)> collect;
  std::function<int(const std::vector<std::string>&)> open;  // the package and, perhaps, the folder
  std::function<int(std::FILE* out, std::FILE* err)> keygen;
  std::function<void(options)> pause;
  std::function<int(const std::vector<std::string>&)> leads;     // packages, event log files, folders
  std::function<int(const std::vector<std::string>&)> timeline;  // options and packages
};

// Makes a key pair and prints both key texts.
int keygenCommand(std::FILE* out, std::FILE* err);

// The real ones.
commands programCommands();

// The program's entry: sets the process limits, reads the process's arguments and
// returns the exit status.
int start();

// The arguments of the elevated copy: these, with "-elevated" where the parser still takes
// it, after the options and before a "--" that ends them.
std::vector<std::string> elevatedArgs(std::span<const std::string> args);

// The same for the arguments after the program path, writing to out and err.
int start(std::span<const std::string> args, std::FILE* out, std::FILE* err, const commands& run);
