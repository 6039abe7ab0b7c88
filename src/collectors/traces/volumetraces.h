#pragma once

#include <string>
#include <vector>

#include "collect/rawcopy.h"
#include "win/paths.h"
#include "win/profiles.h"

class step;

// Where the step reads: the Windows folder's volume, read raw where it can be (Windows keeps
// the hives and the resource usage database locked), and through the system elsewhere.
struct volumeTracePlaces {
  windowsPlace at;             // the Windows and system folders and their drive
  std::string device;          // the raw volume of the Windows folder; empty: through the system only
  volumeOpener open;           // opens it
  std::vector<profile> users;  // whose NTUSER.DAT is read
};

// What the files of the volume say of programs that ran: the background activity of every
// user from the SYSTEM hive and the UserAssist counters of every profile's NTUSER.DAT, both
// with their transaction logs applied, handed to the traces step for
// "traces/started-programs.jsonl"; the Amcache entries as "traces/amcache.jsonl"; the
// resource usage database's hourly rows as "traces/srum-network.jsonl" and
// "traces/srum-resources.jsonl", with the leads of programs that sent much and of remote
// execution services.
void stepVolumeTraces(step& s);

// The same, reading the given places.
void collectVolumeTraces(step& s, const volumeTracePlaces& at);
