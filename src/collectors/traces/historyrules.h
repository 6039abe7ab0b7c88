#pragma once
// What the typed commands of users say: lines of PowerShell histories and the entries of
// the Run window and the Explorer's address bar. Portable, so the rules run on test data.

#include <string>
#include <string_view>
#include <vector>

// The entry as typed: the Run window stores its entries with a final "\1".
std::string typedText(std::string_view stored);

// True when a Run window or address bar entry runs a suspicious command or makes a
// command-line tool load something from the internet, as fake checks of web pages ask
// people to paste.
bool loadsFromInternet(std::string_view text);

struct typedCommand {
  std::string reason;  // the label of the suspicious-command pattern
  std::string line;    // the line without white space at both ends
  bool operator==(const typedCommand&) const = default;
};

// The lines of a history that run a suspicious command, in their order.
std::vector<typedCommand> typedCommands(std::string_view history);
