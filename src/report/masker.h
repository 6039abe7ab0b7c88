#pragma once
// Secrets in the AI folder become stable markers such as [SECRET_1] or [EMAIL_2]: the same
// value gets the same marker in every file, so the assistant can still follow it around
// without ever seeing it.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

class masker {
 public:
  // The text with every secret of the fixed rules replaced by its marker, the text taken as
  // plain text: a JSON text is masked value by value (maskvalues.h). Markers already in the
  // text stay, and so do the password states of account records ("set", "none").
  std::string mask(std::string_view text);

  // The marker of a value: the one it got before, under whatever kind, or the next number
  // of this kind.
  std::string token(std::string_view kind, std::string_view value);

  // How many values the memory keeps; beyond it, new values still get fresh markers but a
  // repeated one gets a new marker each time, so a hostile flood cannot exhaust memory.
  static constexpr size_t memoryCap = 200'000;

 private:
  std::mutex mu;
  std::map<std::string, std::string, std::less<>> seen;  // value → marker
  std::map<std::string, int, std::less<>> n;             // kind → markers given out
};
