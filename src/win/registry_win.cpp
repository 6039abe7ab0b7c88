#include "base/filetime.h"
#include "sys/syserror.h"
#include "win/registry.h"

regKey::~regKey() {
  if (key_) RegCloseKey(key_);
}

regKey& regKey::operator=(regKey&& o) noexcept {
  if (this != &o) {
    if (key_) RegCloseKey(key_);
    key_ = std::exchange(o.key_, nullptr);
  }
  return *this;
}

static uint64_t ticksOf(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

result<regKey> regOpen(HKEY root, std::string_view path, REGSAM view) {
  HKEY key = nullptr;
  LSTATUS code = RegOpenKeyExW(root, wz(u16(path)), 0, KEY_READ | view, &key);
  if (code != ERROR_SUCCESS) return std::unexpected(systemError("open", std::string(path), code));
  return regKey(key);
}

std::map<std::string, regValue> regValues(HKEY root, std::string_view path, REGSAM view,
                                          const regBounds& bounds) {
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

std::map<std::string, regClock> regKeys(HKEY root, std::string_view path, REGSAM view,
                                        const regBounds& bounds) {
  std::map<std::string, regClock> keys;
  auto key = regOpen(root, path, view);
  if (!key) return keys;
  std::u16string name(bounds.keyNameUnits, u'\0');
  for (DWORD index = 0; index < bounds.maxKeys; ++index) {
    DWORD nameLen = static_cast<DWORD>(name.size());
    FILETIME written{};
    LSTATUS code = RegEnumKeyExW(key->get(), index, reinterpret_cast<wchar_t*>(name.data()), &nameLen,
                                 nullptr, nullptr, nullptr, &written);
    if (code != ERROR_SUCCESS) break;
    keys[narrow(std::u16string_view(name.data(), std::min<size_t>(nameLen, name.size())))] =
        fromFiletime(ticksOf(written));
  }
  return keys;
}

regClock regTime(HKEY root, std::string_view path, REGSAM view) {
  auto key = regOpen(root, path, view);
  if (!key) return {};
  FILETIME written{};
  LSTATUS code = RegQueryInfoKeyW(key->get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, &written);
  if (code != ERROR_SUCCESS) return {};
  return fromFiletime(ticksOf(written));
}
