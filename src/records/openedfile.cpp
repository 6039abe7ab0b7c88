#include "records/openedfile.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const fileOpened& o) {
  j = nlohmann::ordered_json{{"user", o.User},
                             {"link", o.Link},
                             {"app", o.App},
                             {"target", o.Target},
                             {"share", o.Share},
                             {"opened", o.Opened},
                             {"target_created", o.TargetCreated},
                             {"target_modified", o.TargetModified},
                             {"target_accessed", o.TargetAccessed},
                             {"size", o.Size},
                             {"drive_type", o.DriveType},
                             {"drive_serial", o.DriveSerial},
                             {"volume_label", o.VolumeLabel},
                             {"machine_id", o.MachineId},
                             {"arguments", o.Arguments}};
}
