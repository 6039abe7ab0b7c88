#pragma once

#include "win/regdata.h"

class step;

// Where the system step reads the registry: the machine's own keys, or a test's keys that
// stand for them.
struct systemKeys {
  regPath uninstall;  // below HKLM in both views and below every loaded user hive
  regPath usbStorage;
  regPath wdigest;
  regPath lsa;
  regPath policies;
};

// The machine's description and inventory: "system.json", the system information and
// driver listings, the installed programs, the USB disks ever attached, and the leads of
// remote control products and weakened settings.
void stepSystem(step& s);

// The same, reading the given keys.
void collectSystem(step& s, const systemKeys& keys);
