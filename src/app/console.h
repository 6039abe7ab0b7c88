#pragma once
// The console and process services of the program's start and end. Windows and POSIX
// each implement them; a failing question simply answers false.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/options.h"

// The process's arguments as UTF-8, the program path first.
std::vector<std::string> processArgs();

// The footprint the program keeps on a machine that may be in trouble: a soft ceiling
// of 700 MiB for its memory and at most two processors, when the machine has more.
inline constexpr int64_t memoryCeiling = 734'003'200;
inline constexpr int mostProcessors = 2;
void limitProcess();

// The lowest `most` processors of an affinity mask, or the mask itself when it has no
// more than that.
uint64_t keepProcessors(uint64_t mask, int most);

// Standard output and error written byte for byte, a line feed staying a line feed.
void rawOutput();

// Writes text to a stream: to a console window as UTF-16, so that names outside ASCII
// show right whatever the console's code page; to a file or pipe as its UTF-8 bytes.
// What the stream holds from before is written first.
void writeText(std::FILE* to, std::string_view text);
// printf through writeText.
void printText(std::FILE* to, const char* format, ...) QUILLMOR_PRINTF(2, 3);

// True when the process token is elevated (root natively).
bool isAdmin();

// True when standard input is a console, not a file or pipe.
bool interactive();

// Starts the running program again with administrator rights, with the same arguments
// and "-elevated" after the options (elevatedArgs); true when the elevated copy was started.
bool restartElevated();

// Starts program with args through the shell's "runas" verb in the current folder;
// true when the shell started it. Natively there is no such thing: false.
bool runElevated(const std::string& program, std::span<const std::string> args);

// Waits for Enter before the console window closes, unless -yes was given or nobody
// sits at the console: prints the prompt to out and reads in up to a line feed.
void pause(options o, std::FILE* in = stdin, std::FILE* out = stdout, bool (*atConsole)() = interactive);
