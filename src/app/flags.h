#pragma once
// The option parser of the command line. An option has one or two leading dashes; a
// value option takes its value after "=" or from the next argument; a boolean option
// is set by its name alone or by "=value", never from the next argument. Parsing stops
// at the first argument that is not an option and after a lone "--". The parser prints
// nothing: every problem comes back as the error of its result.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

// A signed 64-bit integer; the base follows from the prefix (0x, 0o, 0b, a leading 0,
// else decimal), with an optional sign and "_" allowed between digits. Fails with
// "parse error" or "value out of range".
result<int64_t> parseInteger(std::string_view text);

// 1, t, T, TRUE, true, True and 0, f, F, FALSE, false, False. Fails with "parse error".
result<bool> parseBoolean(std::string_view text);

// What parse found: the arguments after the options, or that the usage text was asked
// for with -h, -help, --h or --help (when no option has that name), which is no error.
struct parsedArgs {
  bool help = false;
  std::vector<std::string> rest;
  // How many arguments at the front the options took, their values included and the "--"
  // that may have ended them not.
  size_t optionArgs = 0;
};

class flagSet {
 public:
  // The targets must outlive the flagSet; a value given twice keeps the last.
  void text(std::string name, std::string& target);
  void integer(std::string name, int64_t& target);
  void boolean(std::string name, bool& target);

  // Sets the options at the front of args and returns the arguments after them; stops
  // at a request for help.
  result<parsedArgs> parse(std::span<const std::string> args);

 private:
  using target = std::variant<std::string*, int64_t*, bool*>;
  struct flag {
    std::string name;
    target to;
  };
  const flag* find(std::string_view name) const;
  std::vector<flag> flags_;
};
