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

amcacheEntry inventoryEntry(const hiveKey& key, const std::string& name, std::vector<std::string>& notes) {
  auto values = valuesOf(key, notes);
  amcacheEntry e;
  e.Key = name;
  e.Path = regText(values, "lowercaselongpath");
  e.Sha1 = sha1Of(regText(values, "fileid"));
  if (auto s = values.find("size"); s != values.end()) e.Size = sizeOf(s->second);
  e.LinkDate = inventoryDate(regText(values, "linkdate"));
  e.Publisher = regText(values, "publisher");
  e.Product = regText(values, "productname");
  e.Version = regText(values, "version");
  if (e.Version.empty()) e.Version = regText(values, "binfileversion");
  e.KeyChanged = filetimeText(key.lastWritten());
  return e;
}

// Value names of the older layout are numbers in hexadecimal.
amcacheEntry fileEntry(const hiveKey& key, const std::string& name, std::vector<std::string>& notes) {
  auto values = valuesOf(key, notes);
  amcacheEntry e;
  e.Key = name;
  e.Path = regText(values, "15");
  e.Sha1 = sha1Of(regText(values, "101"));
  if (auto s = values.find("6"); s != values.end()) e.Size = sizeOf(s->second);
  if (auto f = values.find("f"); f != values.end() && f->second.number > 0)
    e.LinkDate = stamp(std::chrono::system_clock::time_point(std::chrono::seconds(f->second.number)));
  e.Publisher = regText(values, "1");
  e.Product = regText(values, "0");
  e.Version = regText(values, "5");
  e.KeyChanged = filetimeText(key.lastWritten());
  return e;
}

// Each entry key by its path below the root, with the function that reads it.
using entryReader = amcacheEntry (*)(const hiveKey&, const std::string&, std::vector<std::string>&);
template <class Each>
void eachEntryKey(const hive& h, std::vector<std::string>& notes, Each each) {
  if (auto inventory = h.key(inventoryKey))
    for (auto& name : inventory->subkeyNames(notes))
      if (auto k = inventory->subkey(name))
        each(std::string(inventoryKey) + "\\" + name, name, *k, &inventoryEntry);
  if (auto files = h.key(fileKey))
    for (auto& volume : files->subkeyNames(notes)) {
      auto v = files->subkey(volume);
      if (!v) continue;
      for (auto& name : v->subkeyNames(notes))
        if (auto k = v->subkey(name))
          each(std::string(fileKey) + "\\" + volume + "\\" + name, name, *k, &fileEntry);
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
                   [&](const std::string& path, const std::string&, const hiveKey& k, entryReader) {
                     copied[lower(path)] = k.lastWritten();
                   });
  }
  eachEntryKey(*loaded->reader, notes,
               [&](const std::string& path, const std::string& name, const hiveKey& k, entryReader read) {
                 auto e = read(k, name, notes);
                 if (fromLogs) {
                   auto was = copied.find(lower(path));
                   e.FromLogs = was == copied.end() || was->second != k.lastWritten();
                 }
                 out.push_back(std::move(e));
               });
  return out;
}
