#pragma once
// The investigator's side: check a package, obtain its password and unpack it into a new
// folder, never overwriting anything and never writing outside that folder.

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "package/randomaccess.h"
#include "package/zipreader.h"
#include "sys/file.h"

// Where open reads its secret and writes its messages; a test gives its own.
struct openConsole {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // The value of QUILLMOR_PASSWORD, empty when unset.
  std::string envSecret;
};

// `open <file.zip> [folder]`; returns the exit status.
int openCommand(const std::vector<std::string>& args);
int openCommand(const std::vector<std::string>& args, const openConsole& console);

// The archive comment, read from the end of the file: the comment of the last end record
// whose comment reaches exactly to the end. Empty when there is none or the file cannot be read.
std::string readComment(randomAccess& file);
std::string readComment(osFile& file);

// The target folder when none is given: the package path without its extension.
std::string defaultTarget(const std::string& package);

// Writes one entry of the inner archive to a new file at path.
status extract(const zipReader& archive, size_t index, const std::string& path);
