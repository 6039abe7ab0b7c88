#include "collectors/logs/eventfiles.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"
#include "collect/copy.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "package/crypto.h"
#include "sys/file.h"

const std::vector<std::string> eventChannels = {
    "Security",
    "System",
    "Application",
    "Windows PowerShell",
    "Microsoft-Windows-PowerShell/Operational",
    "PowerShellCore/Operational",
    "Microsoft-Windows-Sysmon/Operational",
    "Microsoft-Windows-Windows Defender/Operational",
    "Microsoft-Windows-TaskScheduler/Operational",
    "Microsoft-Windows-TerminalServices-LocalSessionManager/Operational",
    "Microsoft-Windows-TerminalServices-RemoteConnectionManager/Operational",
    "Microsoft-Windows-RemoteDesktopServices-RdpCoreTS/Operational",
    "Microsoft-Windows-TerminalServices-RDPClient/Operational",
    "Microsoft-Windows-WMI-Activity/Operational",
    "Microsoft-Windows-WinRM/Operational",
    "Microsoft-Windows-Bits-Client/Operational",
    "Microsoft-Windows-Windows Firewall With Advanced Security/Firewall",
    "Microsoft-Windows-DNS-Client/Operational",
    "Microsoft-Windows-SMBServer/Security",
    "Microsoft-Windows-SMBServer/Operational",
    "Microsoft-Windows-SmbClient/Security",
    "Microsoft-Windows-NTLM/Operational",
    "Microsoft-Windows-AppLocker/EXE and DLL",
    "Microsoft-Windows-AppLocker/MSI and Script",
    "Microsoft-Windows-CodeIntegrity/Operational",
    "Microsoft-Windows-Shell-Core/Operational",
    "Microsoft-Windows-Kernel-PnP/Configuration",
    "Microsoft-Windows-DriverFrameworks-UserMode/Operational",
    "Microsoft-Windows-PrintService/Admin",
    "Microsoft-Windows-User Profile Service/Operational",
    "OpenSSH/Operational",
    "Directory Service",
    "DNS Server",
};

namespace {

constexpr int64_t mib = 1 << 20;
constexpr int64_t sizeBound = 600 * mib;
constexpr int64_t quickSizeBound = 100 * mib;
constexpr int64_t diskReserve = 200 * mib;
// A file header and one empty chunk: what the service writes for a log without events.
constexpr int64_t emptyExport = 69632;
constexpr int64_t dayMillis = 86'400'000;

constexpr long fileNotFound = 2;
constexpr long elementNotFound = 1168;
constexpr long channelNotFound = 15007;
constexpr long notImplemented = 120;

const char* const noFunctions = "this Windows version has no event log functions";

std::string replaced(std::string text, char from, std::string_view to) {
  std::string out;
  for (char c : text) {
    if (c == from)
      out += to;
    else
      out += c;
  }
  return out;
}

std::string folderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// The temporary folder next to the package, with everything in it, goes on every way out.
class scratch {
 public:
  static result<std::string> make(const std::string& beside) {
    std::array<std::byte, 8> random{};
    if (status drawn = randomBytes(random); !drawn) return std::unexpected(drawn.error());
    uint64_t n = 0;
    std::memcpy(&n, random.data(), sizeof n);
    std::string path =
        joinPath(beside, strf(".events-%llu", static_cast<unsigned long long>(n % 10'000'000'000ULL)));
    if (status made = makeFolder(path); !made) return std::unexpected(made.error());
    return path;
  }
  explicit scratch(std::string path) : path(std::move(path)) {}
  ~scratch() { (void)removeTree(path); }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  const std::string path;
};

}  // namespace

exportChoice exportQuery(int64_t size, int64_t free, bool quick, int64_t days) {
  bool tooLarge = size >= 0 && (size > (quick ? quickSizeBound : sizeBound) ||
                                (free > 0 && free < 2 * size + diskReserve));
  if (!tooLarge) return {"*", false};
  return {
      strf("*[System[TimeCreated[timediff(@SystemTime) <= %lld]]]", static_cast<long long>(days * dayMillis)),
      true};
}

std::string liveLogName(const std::string& channel) { return replaced(channel, '/', "%4") + ".evtx"; }

void collectEventFiles(step& s, const eventFilePlaces& at) {
  if (!at.exporter) {
    s.warn("%s", noFunctions);
    return;
  }
  std::string beside = s.r.b ? folderOf(s.r.b->finalPath()) : std::string(".");
  result<std::string> made = scratch::make(beside);
  if (!made) {
    s.warn("%s", made.error().text().c_str());
    return;
  }
  scratch tmp(*made);

  int copied = 0;
  for (size_t i = 0; i < eventChannels.size(); ++i) {
    if (s.over()) break;
    const std::string& channel = eventChannels[i];
    std::string live = joinPath(at.logs, liveLogName(channel));
    auto liveInfo = statPath(live, true);
    int64_t size = liveInfo && liveInfo->regular ? liveInfo->size : -1;
    int64_t free = at.freeSpace ? at.freeSpace(tmp.path) : -1;
    exportChoice choice = exportQuery(size, free, s.r.o.quick, s.r.o.days);
    if (choice.cut)
      s.warn("%s is %lld MB, only its last %lld days were kept", channel.c_str(),
             static_cast<long long>(size / mib), static_cast<long long>(s.r.o.days));

    std::string target = joinPath(tmp.path, strf("%zu.evtx", i));
    status exported = at.exporter(channel, choice.query, target);
    if (exported) {
      auto info = statPath(target);
      if (info && info->size > emptyExport &&
          file(s, target, "events/" + replaced(channel, '/', "_") + ".evtx"))
        ++copied;
      (void)removeFile(target);
      continue;
    }
    long code = exported.error().code;
    if (code == fileNotFound || code == elementNotFound || code == channelNotFound) continue;
    // A function that is there and does nothing (Wine's) is no event log at all.
    if (code == notImplemented) {
      s.warn("%s", noFunctions);
      if (copied == 0) return;
      break;
    }
    s.warn("%s: %s", channel.c_str(), exported.error().text().c_str());
    // The service holds the live file open, so this copy rarely works; when the export is
    // refused it is still worth the try.
    if (file(s, live, "events/" + channel + ".evtx")) ++copied;
  }
  s.say("%d logs", copied);
}
