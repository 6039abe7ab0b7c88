#pragma once
// Where Windows keeps the registry values that start programs, what most of them normally
// hold, and which values of one key are worth a record. Portable, so that the rules run on
// test data everywhere.

#include <string>
#include <string_view>
#include <vector>

#include "records/autorun.h"
#include "win/regdata.h"

class fixedPattern;

// A value whose trimmed text matches its pattern is what almost every Windows has.
struct expectedValue {
  std::string_view name;  // lower case, as values are looked up
  const fixedPattern* pattern;
};

// One registry key that starts programs.
struct startLocation {
  std::string_view kind;                 // the kind of the records: "run key", "login", "every program", ...
  std::string_view key;                  // below the hive
  std::vector<std::string_view> values;  // lower case, in this order; empty: every value of the key
  std::vector<expectedValue> expected;
};

// Read below HKEY_LOCAL_MACHINE; those below SOFTWARE in both registry views.
const std::vector<startLocation>& machineLocations();
// Read below every loaded user hive.
const std::vector<startLocation>& userLocations();

constexpr std::string_view changedSettingTitle = "Changed Windows start setting";
constexpr std::string_view everyProgramTitle = "Library that is loaded into other programs";

// One value of a location that becomes a record.
struct locationValue {
  std::string name;  // as stored
  std::string text;  // as read, untrimmed
  std::string lead;  // "", changedSettingTitle or everyProgramTitle
  bool operator==(const locationValue&) const = default;
};

// The values of one key that become records, in the location's order (every value: in
// order of the lower-cased names). Missing and blank values give nothing; a value that
// matches its expected pattern gives nothing either.
std::vector<locationValue> judgeLocation(const startLocation& at, const regMap& values);

// True for the Image File Execution Options subkeys of the programs that the login
// screen offers, where a debugger hands out a command line before anyone logs in.
bool isAccessibilityProgram(std::string_view subkey);

// The tools of the login screen that are compared with the command interpreter.
const std::vector<std::string_view>& loginScreenTools();

// Newest change first; starts without a time last; equal times keep their order.
void sortStarts(std::vector<autorun>& starts);
