#pragma once
// The places from which Windows starts programs without being asked.

#include <functional>
#include <string>

#include "win/regdata.h"

class step;

// Where the step reads: the machine's own keys and system folder, or a test's keys and
// folder that stand for them.
struct autorunPlaces {
  regPath machineBase;       // put before every key below HKEY_LOCAL_MACHINE; empty on the machine
  std::string userBase;      // put before every key below a user hive; empty on the machine
  std::string systemFolder;  // where cmd.exe and the tools of the login screen lie
};

// The starts read after the registry places: services and drivers, start folders, WMI
// subscriptions and SSH files. Gives the count of service and driver records.
using laterStarts = std::function<int(step&)>;

// Every automatic start of the machine into the run's list, newest first, with the leads
// of their rules. The found text counts them and the services and drivers among them.
void stepAutoruns(step& s);

// The same, reading the given places and then `later`.
void collectAutoruns(step& s, const autorunPlaces& at, const laterStarts& later);
