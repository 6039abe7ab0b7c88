#include "base/filetime.h"
#include "sys/syserror.h"
#include "win/registry.h"

// Needs windows.h before it.
#include <winternl.h>

bool isRootKey(HKEY key) {
  // The predefined keys are the values 0x80000000 to 0x8FFFFFFF, sign-extended; real
  // handles are small positive numbers.
  auto value = reinterpret_cast<intptr_t>(key);
  return value >= INT32_MIN && value <= static_cast<intptr_t>(INT32_MIN) + 0x0FFFFFFF;
}

static uint64_t ticksOf(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// From ntdll, looked up when first needed: the registry's own call takes a counted name.
using ntOpenKeyFn = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
using ntStatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);

template <class fn>
static fn fromNtdll(const char* name) {
  return systemFunction<fn>(L"ntdll.dll", name);
}

// The NT names of the roots below which a path may begin with such a name.
static const char16_t* ntRootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return u"\\Registry\\Machine\\";
  if (root == HKEY_USERS) return u"\\Registry\\User\\";
  return nullptr;
}

// Opens `rest`, units that may hold NULs, below the open key `parent`, or below `root` by
// its NT name when `parent` is null. No view flag: the parent was opened in the view asked
// for, and what lies below a root's hives is not redirected.
static result<regKey> openCounted(HKEY parent, HKEY root, std::u16string rest, const regPath& path) {
  static const auto ntOpenKey = fromNtdll<ntOpenKeyFn>("NtOpenKey");
  static const auto toError = fromNtdll<ntStatusToErrorFn>("RtlNtStatusToDosError");
  if (!parent) {
    const char16_t* rootName = ntRootName(root);
    if (!rootName) return std::unexpected(systemError("open", path.text(), ERROR_FILE_NOT_FOUND));
    rest = rootName + rest;
  }
  if (!ntOpenKey || rest.size() * sizeof(char16_t) > UINT16_MAX - 1)
    return std::unexpected(systemError("open", path.text(), ERROR_FILE_NOT_FOUND));
  UNICODE_STRING name;
  name.Length = name.MaximumLength = static_cast<USHORT>(rest.size() * sizeof(char16_t));
  name.Buffer = reinterpret_cast<wchar_t*>(rest.data());
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, parent, nullptr);
  HANDLE key = nullptr;
  NTSTATUS status = ntOpenKey(&key, KEY_READ, &attributes);
  if (status != 0) {
    long code = toError ? static_cast<long>(toError(status)) : ERROR_FILE_NOT_FOUND;
    return std::unexpected(systemError("open", path.text(), code));
  }
  return regKey(static_cast<HKEY>(key));
}

result<regKey> regOpen(HKEY root, const regPath& path, REGSAM view) {
  const std::u16string& units = path.units();
  size_t nul = units.find(u'\0');
  if (nul == std::u16string::npos) {
    HKEY key = nullptr;
    LSTATUS code = RegOpenKeyExW(root, wz(units), 0, KEY_READ | view, &key);
    if (code != ERROR_SUCCESS) return std::unexpected(systemError("open", path.text(), code));
    return regKey(key);
  }
  // The elements before the first one holding a NUL open the usual way, in the view asked for.
  size_t split = units.rfind(u'\\', nul);
  if (split == std::u16string::npos) return openCounted(nullptr, root, units, path);
  auto parent = regOpen(root, regPath::ofUnits(units.substr(0, split)), view);
  if (!parent) return std::unexpected(systemError("open", path.text(), parent.error().code));
  return openCounted(parent->get(), root, units.substr(split + 1), path);
}

regValueMap regValues(HKEY root, const regPath& path, REGSAM view, const regBounds& bounds) {
  auto key = regOpen(root, path, view);
  if (!key) return {};
  std::u16string name(bounds.nameUnits, u'\0');
  auto valueAt = [&](uint32_t index, std::span<std::byte> data) {
    DWORD nameLen = static_cast<DWORD>(name.size());
    DWORD kind = 0;
    DWORD size = static_cast<DWORD>(data.size());
    LSTATUS code = RegEnumValueW(key->get(), index, reinterpret_cast<wchar_t*>(name.data()), &nameLen,
                                 nullptr, &kind, reinterpret_cast<BYTE*>(data.data()), &size);
    regAnswer answer{code, {}, kind, size};
    if (code == ERROR_SUCCESS) answer.name.assign(name.data(), std::min<size_t>(nameLen, name.size()));
    return answer;
  };
  return readValues(valueAt, bounds);
}

std::vector<regSubkey> regKeys(HKEY root, const regPath& path, REGSAM view, const regBounds& bounds) {
  auto key = regOpen(root, path, view);
  if (!key) return {};
  std::u16string name(bounds.keyNameUnits, u'\0');
  auto keyAt = [&](uint32_t index) {
    DWORD nameLen = static_cast<DWORD>(name.size());
    FILETIME written{};
    LSTATUS code = RegEnumKeyExW(key->get(), index, reinterpret_cast<wchar_t*>(name.data()), &nameLen,
                                 nullptr, nullptr, nullptr, &written);
    regKeyAnswer answer{code, {}, ticksOf(written)};
    if (code == ERROR_SUCCESS) answer.units.assign(name.data(), std::min<size_t>(nameLen, name.size()));
    return answer;
  };
  return readKeys(keyAt, bounds);
}

regClock regTime(HKEY root, const regPath& path, REGSAM view) {
  auto key = regOpen(root, path, view);
  if (!key) return {};
  FILETIME written{};
  LSTATUS code = RegQueryInfoKeyW(key->get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, &written);
  if (code != ERROR_SUCCESS) return {};
  return fromFiletime(ticksOf(written));
}
