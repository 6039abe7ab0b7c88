#pragma once
// The later sources of the automatic-start step: services and drivers, start folders, WMI
// event subscriptions and the SSH server's files. The step calls them in this order.

#include <string>
#include <vector>

#include "collect/cmd.h"
#include "collectors/persist/servicerules.h"
#include "win/regdata.h"

class step;

// The services and drivers of the machine; returns how many were recorded.
int servicesAndDrivers(step& s);
void startFolders(step& s);
void wmiSubscriptions(step& s);
void sshFiles(step& s);

// The same from a given Services key of HKLM (64-bit view), so tests can plant their own.
int servicesAndDrivers(step& s, const regPath& services);
// The same over given folders.
void startFolders(step& s, const std::vector<startFolder>& folders);
// What the WMI step does with PowerShell's answer: keeps the listing, records each consumer.
void keepSubscriptions(step& s, const captured& got);
// Copies the given files, each cut to its last MiB; missing ones are passed over.
void sshFiles(step& s, const std::vector<fileCopy>& copies);
