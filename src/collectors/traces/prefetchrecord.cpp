#include "collectors/traces/prefetchrecord.h"

#include "base/filetime.h"
#include "base/text.h"
#include "collectors/traces/tracerules.h"

namespace {

bool isProgram(std::string_view loaded, const std::string& exe, bool cut) {
  std::string name = lower(baseName(loaded));
  return cut ? startsWith(name, exe) : name == exe;
}

// The loaded file's path with its volume's drive in place of the device path, when the
// volume is one of the file's own and its serial is known.
std::string withDrive(const std::string& path, const prefetchFile& f,
                      const std::map<uint32_t, std::string>& drives) {
  std::string low = lower(path);
  for (const prefetchVolume& v : f.volumes) {
    if (v.device.empty() || !startsWith(low, lower(v.device))) continue;
    if (path.size() > v.device.size() && path[v.device.size()] != '\\') continue;
    auto drive = drives.find(v.serial);
    if (drive == drives.end()) return path;
    return drive->second + path.substr(v.device.size());
  }
  return path;
}

}  // namespace

prefetchRun prefetchRecord(const prefetchFile& f, std::string_view fileName,
                           const std::map<uint32_t, std::string>& drives) {
  prefetchRun r;
  r.Executable = f.executable;
  r.File = std::string(fileName);
  r.Hash = strf("%08X", f.hash);
  r.RunCount = f.runCount;
  std::string exe = lower(f.executable);
  bool cut = codePoints(f.executable) >= prefetchNameMax;
  if (!exe.empty())
    for (const std::string& loaded : f.files)
      if (isProgram(loaded, exe, cut)) {
        r.Path = withDrive(loaded, f, drives);
        break;
      }
  for (int64_t t : f.lastRuns)
    if (std::string text = filetimeText(static_cast<uint64_t>(t)); !text.empty()) r.Runs.push_back(text);
  return r;
}
