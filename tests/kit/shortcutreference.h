#pragma once
// lnkinfo, Debian's reference reader of shortcuts, and ours put in its words, for the tests of
// everything that reads shortcuts: alone, and inside jump lists.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "access/shortcut.h"
#include "base/text.h"
#include "kit/reference.h"

// What lnkinfo prints of a shortcut, under the names of our fields.
inline std::map<std::string, std::string> lnkinfo(const std::string& path) {
  static const std::map<std::string, std::string> fields = {
      {"Creation time", "created"},
      {"Modification time", "modified"},
      {"Access time", "accessed"},
      {"File size", "size"},
      {"File attribute flags", "attributes"},
      {"Drive type", "drive"},
      {"Drive serial number", "serial"},
      {"Volume label", "label"},
      {"Local path", "local"},
      {"Network path", "network"},
      {"Description", "description"},
      {"Relative path", "relative"},
      {"Working directory", "working"},
      {"Command line arguments", "arguments"},
      {"Icon location", "icon"},
      {"Environment variables location", "environment"},
      {"Machine identifier", "machine"},
  };
  std::map<std::string, std::string> out;
  auto text = toolOutput("lnkinfo '" + path + "'");
  EXPECT_TRUE(text) << path;
  if (!text) return out;
  // The times and sizes of shell items come later under the same names; only the link's own
  // section and the tracking data's machine count.
  std::string section;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '\t') {
      section = line;
      continue;
    }
    size_t colon = line.find("\t: ");
    if (colon == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, colon));
    if (section != "Link information:" && key != "Machine identifier") continue;
    auto field = fields.find(key);
    if (field == fields.end()) continue;
    std::string value = line.substr(colon + 3);
    if (field->second == "size") value = value.substr(0, value.find(" bytes"));
    out[field->second] = value;
  }
  return out;
}

inline std::string timeText(uint64_t ticks) { return ticks ? std::to_string(ticks) : ""; }

// Ours in lnkinfo's words, the fields it prints only when the shortcut has them left out
// when empty.
inline std::map<std::string, std::string> ours(const shortcutFile& s) {
  std::map<std::string, std::string> out = {
      {"created", timeText(s.created)},
      {"modified", timeText(s.modified)},
      {"accessed", timeText(s.accessed)},
      {"size", std::to_string(s.size)},
      {"attributes", strf("0x%08x", s.attributes)},
  };
  if (s.hasVolume) {
    out["drive"] = strf("(%u)", s.drive);
    out["serial"] = strf("0x%08x", s.driveSerial);
    out["label"] = s.volumeLabel;
  }
  for (auto [key, value] : {std::pair{"local", &s.localPath},
                            {"network", &s.networkPath},
                            {"description", &s.description},
                            {"relative", &s.relativePath},
                            {"working", &s.workingDirectory},
                            {"arguments", &s.arguments},
                            {"icon", &s.iconLocation},
                            {"environment", &s.environmentPath},
                            {"machine", &s.machineId}})
    if (!value->empty()) out[key] = *value;
  return out;
}

// lnkinfo's times as ticks, and its drive type by its number alone ("Fixed (3)").
inline std::map<std::string, std::string> comparable(std::map<std::string, std::string> theirs) {
  for (const char* key : {"created", "modified", "accessed"})
    theirs[key] = timeText(static_cast<uint64_t>(libyalToolTime(theirs[key])));
  if (theirs.count("drive")) theirs["drive"] = theirs["drive"].substr(theirs["drive"].rfind('('));
  return theirs;
}
