#pragma once
// A whole volume read raw, below its files: what the NTFS reader reads on Windows.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "sys/randomaccess.h"

// Opens a volume device such as \\.\C: for reading while the system goes on reading and
// writing it, and gives reads at any offset (the device itself takes whole sectors only).
// Needs administrator rights on Windows; elsewhere there is no such device.
result<std::unique_ptr<randomAccess>> openVolume(const std::string& device);

// The device of the volume that holds path ("C:\Windows" gives \\.\C:); empty when the path
// does not start with a drive letter.
std::string volumeDevice(const std::string& path);

// The serial number of every volume that has a drive letter, and that letter ("C:"): how
// Prefetch files name the volume a program ran from. Empty elsewhere.
std::map<uint32_t, std::string> driveSerials();

// The roots ("C:\") of the drives on fixed disks, in letter order. Empty elsewhere.
std::vector<std::string> fixedDrives();
