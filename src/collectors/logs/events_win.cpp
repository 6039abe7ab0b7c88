#include <memory>
#include <string>
#include <vector>

#include "collectors/logs/events.h"
#include "engine/step.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/profiles.h"

namespace {

using evtQuery = HANDLE(WINAPI*)(HANDLE session, LPCWSTR path, LPCWSTR query, DWORD flags);
using evtNext = BOOL(WINAPI*)(HANDLE results, DWORD size, HANDLE* events, DWORD timeout, DWORD flags,
                              DWORD* returned);
using evtRender = BOOL(WINAPI*)(HANDLE context, HANDLE fragment, DWORD flags, DWORD size, void* buffer,
                                DWORD* used, DWORD* properties);
using evtClose = BOOL(WINAPI*)(HANDLE object);

constexpr DWORD channelPath = 0x1;
constexpr DWORD newestFirst = 0x200;
constexpr DWORD renderXML = 1;
constexpr DWORD batchSize = 64;
constexpr DWORD batchWait = 5000;

struct evtFunctions {
  evtQuery query = systemFunction<evtQuery>(L"wevtapi.dll", "EvtQuery");
  evtNext next = systemFunction<evtNext>(L"wevtapi.dll", "EvtNext");
  evtRender render = systemFunction<evtRender>(L"wevtapi.dll", "EvtRender");
  evtClose close = systemFunction<evtClose>(L"wevtapi.dll", "EvtClose");
};

// Closes an event log handle through the function looked up at start.
class evtHandle {
 public:
  evtHandle(const evtFunctions& f, HANDLE h) : f(f), h(h) {}
  ~evtHandle() {
    if (h && f.close) f.close(h);
  }
  evtHandle(const evtHandle&) = delete;
  evtHandle& operator=(const evtHandle&) = delete;
  HANDLE get() const { return h; }

 private:
  const evtFunctions& f;
  HANDLE h;
};

class windowsBatches : public eventBatches {
 public:
  windowsBatches(const evtFunctions& f, HANDLE results, std::vector<std::byte>& buffer)
      : f(f), results(f, results), buffer(buffer) {}

  std::vector<std::string> next() override {
    std::vector<std::string> texts;
    if (!f.next) return texts;
    HANDLE events[batchSize] = {};
    DWORD returned = 0;
    if (!f.next(results.get(), batchSize, events, batchWait, 0, &returned)) return texts;
    returned = std::min(returned, batchSize);
    for (DWORD i = 0; i < returned; ++i) {
      evtHandle event(f, events[i]);
      auto text = renderEvent(buffer, [&](std::span<std::byte> room, size_t& used) {
        DWORD needed = 0, properties = 0;
        BOOL ok = f.render(nullptr, event.get(), renderXML, static_cast<DWORD>(room.size()), room.data(),
                           &needed, &properties);
        used = needed;
        return ok != FALSE;
      });
      if (text) texts.push_back(std::move(*text));
    }
    return texts;
  }

 private:
  const evtFunctions& f;
  evtHandle results;
  std::vector<std::byte>& buffer;
};

class windowsEvents : public eventSource {
 public:
  explicit windowsEvents(const evtFunctions& f) : f(f) {}

  result<std::unique_ptr<eventBatches>> query(const std::string& channel, const std::string& xpath) override {
    SetLastError(0);
    HANDLE results = f.query(nullptr, wz(u16(channel)), wz(u16(xpath)), channelPath | newestFirst);
    if (!results) {
      DWORD code = GetLastError();
      // A stub that fails without saying why (Wine's) is as good as no function; rendering
      // after it would crash the process.
      if (code == 0) code = ERROR_CALL_NOT_IMPLEMENTED;
      return std::unexpected(systemError("", "", static_cast<long>(code)));
    }
    return std::unique_ptr<eventBatches>(new windowsBatches(f, results, buffer));
  }

 private:
  const evtFunctions& f;
  // One render buffer for the whole step; it grows only for an event that needs more.
  std::vector<std::byte> buffer = std::vector<std::byte>(renderStart);
};

}  // namespace

void stepEvents(step& s) {
  static const evtFunctions f;
  if (!f.query || !f.render) return;
  windowsEvents source(f);
  collectEvents(s, source, sidName);
}
