#include "collectors/activity/openedrecord.h"

#include "base/filetime.h"
#include "base/text.h"

fileOpened openedRecord(const shortcutFile& s, const std::string& user, const std::string& link,
                        const std::string& opened) {
  fileOpened o;
  o.User = user;
  o.Link = link;
  o.Target = !s.localPath.empty() ? s.localPath : s.networkPath;
  o.Share = s.shareName;
  o.Opened = opened;
  o.TargetCreated = filetimeText(s.created);
  o.TargetModified = filetimeText(s.modified);
  o.TargetAccessed = filetimeText(s.accessed);
  o.Size = s.size;
  if (s.hasVolume) {
    o.DriveType = driveTypeText(s.drive);
    o.DriveSerial = strf("%04X-%04X", s.driveSerial >> 16, s.driveSerial & 0xFFFF);
    o.VolumeLabel = s.volumeLabel;
  }
  o.MachineId = s.machineId;
  o.Arguments = s.arguments;
  return o;
}
