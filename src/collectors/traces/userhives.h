#pragma once
// Traces of started programs read from hive files copied off the volume, rather than from the
// live registry: a user's NTUSER.DAT (UserAssist) and the SYSTEM hive (background activity
// moderator), each with its transaction logs. Portable, so that it runs on test hives.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "records/started.h"

// Each program of every UserAssist Count key of the user's NTUSER.DAT.
std::vector<started> userAssistFromHive(std::span<const std::byte> ntuser,
                                        std::span<const std::vector<std::byte>> logs, const std::string& user,
                                        std::vector<std::string>& notes);

// Each program of the background activity moderator in the SYSTEM hive's current control set,
// both where Windows 10 1809 and later keep it (bam\State\UserSettings) and where earlier
// builds did (bam\UserSettings). User is the SID as the key names it.
std::vector<started> activityFromHive(std::span<const std::byte> system,
                                      std::span<const std::vector<std::byte>> logs,
                                      std::vector<std::string>& notes);
