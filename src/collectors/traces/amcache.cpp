#include "collectors/traces/amcache.h"

#include <charconv>
#include <chrono>
#include <map>

#include "access/hive.h"
#include "base/filetime.h"
#include "base/stamp.h"
#include "base/text.h"
#include "win/regdata.h"

namespace {

constexpr std::string_view inventoryKey = "Root\\InventoryApplicationFile", fileKey = "Root\\File";
// "0000" before the 40 digits of the SHA-1: the inventory's FileId and the older value 101.
constexpr std::string_view hashPrefix = "0000";

std::string sha1Of(std::string_view id) {
  std::string digits = lower(trimmed(id));
  if (digits.size() == hashPrefix.size() + 40 && digits.starts_with(hashPrefix))
    digits.erase(0, hashPrefix.size());
  if (digits.size() != 40 || digits.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
  return digits;
}

// A size as a number value, or as text in decimal or "0x" hexadecimal, which some builds write.
int64_t sizeOf(const regValue& v) {
  if (v.kind == regKind::dword || v.kind == regKind::qword) return static_cast<int64_t>(v.number);
  std::string_view t = v.text;
  int base = 10;
  if (t.starts_with("0x") || t.starts_with("0X")) {
    t.remove_prefix(2);
    base = 16;
  }
  int64_t n = -1;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n, base);
  return ec == std::errc() && end == t.data() + t.size() && n >= 0 ? n : -1;
}

regMap valuesOf(const hiveKey& key, std::vector<std::string>& notes) {
  regMap out;
  for (auto& v : key.values(notes)) out[lower(v.name)] = decodeValue(v.name, v.type, v.data);
  return out;
}

// Where a program entry keeps each field: Windows 10's inventory names its values, the older
// File key numbers them.
struct entryLayout {
  const char *path, *sha1, *size, *publisher, *product, *version, *otherVersion;
  std::string (*linkDate)(const regMap&);
};
constexpr entryLayout inventoryLayout{
    "lowercaselongpath",
    "fileid",
    "size",
    "publisher",
    "productname",
    "version",
    "binfileversion",
    [](const regMap& values) { return inventoryDate(regText(values, "linkdate")); }};
constexpr entryLayout fileLayout{
    "15", "101", "6", "1", "0", "5", "", [](const regMap& values) -> std::string {
      auto f = values.find("f");
      if (f == values.end() || f->second.number == 0) return {};
      return stamp(std::chrono::system_clock::time_point(std::chrono::seconds(f->second.number)));
    }};

amcacheEntry entryOf(const entryLayout& layout, const hiveKey& key, const std::string& name,
                     std::vector<std::string>& notes) {
  auto values = valuesOf(key, notes);
  amcacheEntry e;
  e.Key = name;
  e.Path = regText(values, layout.path);
  e.Sha1 = sha1Of(regText(values, layout.sha1));
  if (auto s = values.find(layout.size); s != values.end()) e.Size = sizeOf(s->second);
  e.LinkDate = layout.linkDate(values);
  e.Publisher = regText(values, layout.publisher);
  e.Product = regText(values, layout.product);
  e.Version = regText(values, layout.version);
  if (e.Version.empty() && *layout.otherVersion) e.Version = regText(values, layout.otherVersion);
  e.KeyChanged = filetimeText(key.lastWritten());
  return e;
}

// Each entry key by its path below the root, with the layout of its values.
template <class Each>
void eachEntryKey(const hive& h, std::vector<std::string>& notes, Each each) {
  if (auto inventory = h.key(inventoryKey))
    for (auto& name : inventory->subkeyNames(notes))
      if (auto k = inventory->subkey(name))
        each(std::string(inventoryKey) + "\\" + name, name, *k, inventoryLayout);
  if (auto files = h.key(fileKey))
    for (auto& volume : files->subkeyNames(notes)) {
      auto v = files->subkey(volume);
      if (!v) continue;
      for (auto& name : v->subkeyNames(notes))
        if (auto k = v->subkey(name))
          each(std::string(fileKey) + "\\" + volume + "\\" + name, name, *k, fileLayout);
    }
}

}  // namespace

std::string inventoryDate(std::string_view t) {
  // MM/DD/YYYY HH:MM:SS
  if (t.size() != 19 || t[2] != '/' || t[5] != '/' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return {};
  auto num = [&](size_t at, size_t n, int& out) {
    auto [end, ec] = std::from_chars(t.data() + at, t.data() + at + n, out);
    return ec == std::errc() && end == t.data() + at + n;
  };
  int mo, d, y, h, mi, s;
  if (!num(0, 2, mo) || !num(3, 2, d) || !num(6, 4, y) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
    return {};
  using namespace std::chrono;
  year_month_day day{year(y), month(static_cast<unsigned>(mo)), std::chrono::day(static_cast<unsigned>(d))};
  if (!day.ok() || h > 23 || mi > 59 || s > 59) return {};
  return stamp(sys_days(day) + hours(h) + minutes(mi) + seconds(s));
}

std::vector<amcacheEntry> amcacheEntries(std::span<const std::byte> bytes,
                                         std::span<const std::vector<std::byte>> logs,
                                         std::vector<std::string>& notes) {
  std::vector<amcacheEntry> out;
  auto loaded = loadHive(bytes, logs, "Amcache.hve", notes);
  if (!loaded->reader) return out;

  // What the file as copied says of each key, to tell what only the logs held.
  std::map<std::string, uint64_t> copied;
  bool fromLogs = loaded->recovery.applied > 0;
  if (fromLogs) {
    std::vector<std::string> ignored;  // the recovered hive's reading notes say the same
    if (auto asCopied = hive::open(bytes))
      eachEntryKey(*asCopied, ignored,
                   [&](const std::string& path, const std::string&, const hiveKey& k, const entryLayout&) {
                     copied[lower(path)] = k.lastWritten();
                   });
  }
  eachEntryKey(
      *loaded->reader, notes,
      [&](const std::string& path, const std::string& name, const hiveKey& k, const entryLayout& layout) {
        auto e = entryOf(layout, k, name, notes);
        if (fromLogs) {
          auto was = copied.find(lower(path));
          e.FromLogs = was == copied.end() || was->second != k.lastWritten();
        }
        out.push_back(std::move(e));
      });
  return out;
}
