#include <algorithm>
#include <vector>

#include "base/filetime.h"
#include "base/utf16.h"
#include "collectors/files/walk.h"
#include "sys/handles_win.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {

// How many entries of one listing are read between two looks at the stop.
constexpr size_t overEvery = 4096;

uint64_t joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

fileTime timeOf(const FILETIME& t) { return fromFiletime(joined(t.dwHighDateTime, t.dwLowDateTime)); }

bool dots(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

walkEntry entryOf(const WIN32_FIND_DATAW& data) {
  walkEntry e;
  e.exact = reinterpret_cast<const char16_t*>(data.cFileName);
  e.name = narrow(e.exact);
  // The reparse tag is in dwReserved0 only for reparse points.
  DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
  e.kind = windowsKind(data.dwFileAttributes, tag);
  e.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  e.size = static_cast<int64_t>(joined(data.nFileSizeHigh, data.nFileSizeLow));
  e.modified = timeOf(data.ftLastWriteTime);
  e.created = timeOf(data.ftCreationTime);
  return e;
}

// The folder's entries in name order; empty when it cannot be listed or the step is over.
std::vector<walkEntry> listing(const nativeString& folder, const std::function<bool()>& over) {
  std::vector<walkEntry> entries;
  nativeString pattern = folder;
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW data{};
  // The basic level leaves out the short 8.3 name, which the file system then need not look
  // up; the large fetch asks for the entries in big batches.
  findHandle find(FindFirstFileExW(wz(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return entries;
  do {
    if (!dots(data.cFileName)) entries.push_back(entryOf(data));
    if (entries.size() % overEvery == 0 && over()) return {};
  } while (FindNextFileW(find.get(), &data));
  std::sort(entries.begin(), entries.end(), [](const walkEntry& a, const walkEntry& b) {
    return a.name != b.name ? a.name < b.name : a.exact < b.exact;
  });
  return entries;
}

struct frame {
  sysPath folder;
  std::vector<walkEntry> entries;
  size_t next = 0;
};

}  // namespace

sysPath entryPath(const sysPath& folder, const walkEntry& entry) {
  return {joinPath(folder.text, entry.name), joinNative(folder.native, entry.exact)};
}

void walkTree(const std::string& root,
              const std::function<walkNext(const sysPath& folder, const walkEntry& entry)>& visit,
              const std::function<bool()>& over) {
  // A root that is itself a link or junction is not followed either: it leads to a place
  // that is walked on its own, or off the drive.
  auto kind = statPath(longPath(root));
  if (!kind || !kind->directory) return;
  // Below the root names are reached literally, as their folder lists them.
  sysPath start{root, toNative(literalPath(absolutePath(root)))};
  std::vector<frame> stack;
  stack.push_back({start, listing(start.native, over), 0});
  while (!stack.empty()) {
    frame& top = stack.back();
    if (top.next >= top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const walkEntry& entry = top.entries[top.next++];
    walkNext next = visit(top.folder, entry);
    if (next == walkNext::stop) return;
    if (next != walkNext::go || entry.kind != fileKind::directory) continue;
    sysPath inside = entryPath(top.folder, entry);
    std::vector<walkEntry> entries = listing(inside.native, over);
    // `top` and `entry` are not used past this point: the push may move them.
    if (!entries.empty()) stack.push_back({std::move(inside), std::move(entries), 0});
  }
}
