#pragma once
// A command of the investigator's side run with a console of files: what is typed at its
// prompt goes in, and what it printed and its status come back.

#include <cstdio>
#include <functional>
#include <string>

#include "package/open.h"

struct commandOutcome {
  int status;
  std::string out, err;
};

// `out`, when given, is the standard output instead of a file whose text comes back; the
// caller keeps it.
inline commandOutcome runCommand(const std::function<int(const openConsole&)>& command,
                                 const std::string& env, const std::string& typed = "",
                                 std::FILE* out = nullptr) {
  std::FILE* in = std::tmpfile();
  bool ownOut = !out;
  if (ownOut) out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(typed.c_str(), in);
  std::rewind(in);
  int status = command(openConsole{in, out, err, env});
  auto text = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  };
  std::fclose(in);
  return {status, ownOut ? text(out) : "", text(err)};
}
