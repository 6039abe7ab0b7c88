#include "collectors/logs/eventfiles.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {

using evtExportLog = BOOL(WINAPI*)(HANDLE session, LPCWSTR path, LPCWSTR query, LPCWSTR target, DWORD flags);

// The path names a channel, and events the query cannot read are passed over.
constexpr DWORD exportFlags = 0x1001;

int64_t freeSpace(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wz(u16(longPath(path))), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

}  // namespace

void stepEventFiles(step& s) {
  static const auto exportLog = systemFunction<evtExportLog>(L"wevtapi.dll", "EvtExportLog");
  eventFilePlaces at{joinPath(joinPath(place().system, "winevt"), "Logs"), {}, freeSpace};
  if (exportLog)
    at.exporter = [](const std::string& channel, const std::string& query,
                     const std::string& target) -> status {
      if (exportLog(nullptr, wz(u16(channel)), wz(u16(query)), wz(u16(longPath(target))), exportFlags))
        return {};
      DWORD code = GetLastError();
      return std::unexpected(
          systemError("", "", static_cast<long>(code ? code : ERROR_CALL_NOT_IMPLEMENTED)));
    };
  collectEventFiles(s, at);
}
