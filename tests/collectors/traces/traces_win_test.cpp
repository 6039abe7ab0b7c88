#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/utf16.h"
#include "collect/primitives.h"
#include "collectors/traces/tracebytes.h"
#include "collectors/traces/traces.h"
#include "kit/bytes.h"
#include "kit/plant.h"
#include "kit/samples.h"
#include "records/started.h"
#include "sys/windows.h"
#include "win/paths.h"
#include "win/profiles.h"

using namespace std::chrono_literals;

namespace {

const std::string wineUser = "S-1-5-21-0-0-0-1000";
const std::string tempLead =
    "medium | Program that was started from a temporary folder | traces/started-programs.jsonl | ";

// In whole seconds, so that the stamp text of a planted time is exactly what comes back, and
// from one moment, so that a time planted and the one expected are the same.
const fileTime testStart =
    std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());

fileTime daysAgo(int days) { return testStart - 24h * days; }

uint64_t ticksOf(fileTime t) {
  return static_cast<uint64_t>(nanosSince1970(t) / 100) + 116444736000000000ULL;
}

// A value as the background activity moderator keeps it: the last run and 16 more bytes.
std::vector<std::byte> activityData(fileTime t) {
  auto data = le64(ticksOf(t));
  data.resize(24, std::byte{0});
  return data;
}

// A compatibility cache of Windows 10 and 11 with one entry per path.
std::vector<std::byte> cacheOf(const std::vector<std::pair<std::u16string, fileTime>>& entries) {
  std::vector<std::byte> out(0x34, std::byte{0});
  out[0] = std::byte{0x34};
  for (const auto& [path, time] : entries) {
    std::vector<std::byte> rest;
    putLE(rest, path.size() * 2, 2);
    auto units = le16(path);
    rest.insert(rest.end(), units.begin(), units.end());
    putLE(rest, ticksOf(time), 8);
    putLE(rest, 0, 4);
    for (char c : std::string("10ts\0\0\0\0", 8)) out.push_back(std::byte(c));
    putLE(out, rest.size(), 4);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}

// The step's registry places below the test's own keys in HKLM and the current user's hive.
struct plantedTraces : plantedViews {
  tracePlaces places(const std::string& prefetch, std::vector<profile> users) const {
    return {{machine.path("bam\\State\\UserSettings"), machine.path("bam\\UserSettings")},
            user.path("UserAssist"),
            machine.path("AppCompatCache"),
            prefetch,
            std::move(users)};
  }
};

// The lines as written, so that the order of the fields counts too.
std::vector<std::string> startedLines(const std::string& jsonl) {
  std::vector<std::string> out;
  for (const std::string& line : trimmedLines(jsonl))
    if (!line.empty()) out.push_back(line);
  return out;
}

std::string startedJSON(const std::string& source, const std::string& path, fileTime t,
                        const std::string& user, uint32_t count = 0) {
  return nlohmann::ordered_json(started{source, path, stamp(t), user, count}).dump();
}

}  // namespace

TEST(StepTraces, ReadsEveryTraceNewestFirstWithTheLeadAndTheDownloads) {
  plantedTraces m;
  ASSERT_TRUE(m.machine.ok() && m.user.ok());
  const std::string bobTemp = "\\Device\\HarddiskVolume2\\Users\\Bob\\AppData\\Local\\Temp\\x.exe";
  const std::string bobOld = "\\Device\\HarddiskVolume2\\Users\\Bob\\AppData\\Local\\Temp\\old.exe";
  const std::string notepad = "\\Device\\HarddiskVolume3\\Windows\\System32\\notepad.exe";
  ASSERT_TRUE(m.machine.value("bam\\State\\UserSettings\\S-1-5-18", bobTemp, 3, activityData(daysAgo(1))));
  ASSERT_TRUE(m.machine.value("bam\\State\\UserSettings\\S-1-5-18", bobOld, 3, activityData(daysAgo(30))));
  ASSERT_TRUE(m.machine.number("bam\\State\\UserSettings\\S-1-5-18", "Version", 1));
  ASSERT_TRUE(m.machine.value("bam\\State\\UserSettings\\S-1-5-18", "Microsoft.Windows.Photos_8wekyb3d8bbwe",
                              3, activityData(daysAgo(1))));
  ASSERT_TRUE(
      m.machine.value("bam\\UserSettings\\S-1-5-21-7-7-7-1001", notepad, 3, activityData(daysAgo(2))));

  const std::string count = "UserAssist\\{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}\\Count";
  ASSERT_TRUE(m.user.value(count, "P:\\Hfref\\Choyvp\\gbby.rkr", 3, userAssistData(5, ticksOf(daysAgo(3)))));
  ASSERT_TRUE(m.user.value(count, "Zvpebfbsg.Jvaqbjf.Rkcybere", 3, userAssistData(2, 0)));
  ASSERT_TRUE(m.user.value(count, "HRZR_PGYFRFFVBA", 3, userAssistData(9, ticksOf(daysAgo(1)))));
  ASSERT_TRUE(m.user.value(count, "P:\\fubeg.rkr", 3, userAssistData(1, ticksOf(daysAgo(1)), 16)));

  auto cache = cacheOf(
      {{u"C:\\Windows\\system32\\cmd.exe", daysAgo(40)}, {u"C:\\Users\\Public\\drop.exe", daysAgo(4)}});
  ASSERT_TRUE(m.machine.value("AppCompatCache", "AppCompatCache", 3, cache));

  collection c;
  c.r->since = daysAgo(7);
  // A real Prefetch file of Windows 10; the others are not Prefetch files at all.
  std::ifstream sample(sharedFolder("artefact-samples") + "/win10/Prefetch/CMD.EXE-0BD30981.pf",
                       std::ios::binary);
  const std::string cmdPrefetch{std::istreambuf_iterator<char>(sample), {}};
  ASSERT_GT(cmdPrefetch.size(), 1000u);
  c.put("Prefetch/CMD.EXE-0BD30981.pf", cmdPrefetch, daysAgo(5));
  c.put("Prefetch/TEMPX.EXE-11111111.PF", "MAM\x04 x", daysAgo(6));
  c.put("Prefetch/Layout.ini", "not prefetch", daysAgo(1));
  c.put("Prefetch/Sub/DEEP.EXE-22222222.pf", "too deep", daysAgo(1));
  std::string big =
      c.putSparse("Prefetch/BIG.EXE-33333333.pf", (3 << 20) + 5, {{0, "head"}, {3 << 20, "tail!"}});
  auto bigInfo = statPath(big);
  ASSERT_TRUE(bigInfo.has_value());

  std::string setup = c.put("Users/bob/Downloads/setup.exe", "MZ", daysAgo(2));
  c.put(
      "Users/bob/Downloads/setup.exe:Zone.Identifier", std::string("\xFF\xFE", 2) + [] {
        std::string units;
        for (char ch :
             std::string("[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://files.example/setup.exe\r\n")) {
          units.push_back(ch);
          units.push_back('\0');
        }
        return units;
      }());
  c.put("Users/bob/Desktop/notes.txt", "no mark");
  std::string invoice = c.put("Users/bob/Documents/invoice.pdf", "%PDF", daysAgo(3));
  c.put("Users/bob/Documents/invoice.pdf:Zone.Identifier", "[ZoneTransfer]\nZoneId=3\n");
  c.put("Users/bob/Documents/Old/deep.exe", "MZ");
  c.put("Users/bob/Documents/Old/deep.exe:Zone.Identifier", "[ZoneTransfer]\nZoneId=3\n");

  collectTraces(*c.s, m.places(c.at("Prefetch"), {{"bob", c.at("Users/bob"), ""}}));

  std::string system = sidName("S-1-5-18");
  std::string wine = sidName(wineUser);
  EXPECT_EQ(c.s->notes().found, "10 started programs, 1 Prefetch files, 2 downloads");
  EXPECT_EQ(c.notes(), withPath({"BIG.EXE-33333333.pf: not a Prefetch file: no SCCA or MAM signature",
                                 "%p is 3 MB, only its last 2 MB were kept",
                                 "TEMPX.EXE-11111111.PF: too short for a Prefetch file"},
                                big));

  auto entries = c.packaged();
  const char* bam = "background activity";
  const char* desktop = "started from the desktop";
  const char* shim = "compatibility cache (file time, not start time)";
  EXPECT_EQ(
      startedLines(entries["traces/started-programs.jsonl"]),
      (std::vector<std::string>{
          startedJSON("prefetch", "BIG.EXE-33333333.pf", bigInfo->modified, ""),
          startedJSON(bam, bobTemp, daysAgo(1), system),
          startedJSON(bam, notepad, daysAgo(2), "S-1-5-21-7-7-7-1001"),
          startedJSON(desktop, "C:\\Users\\Public\\tool.exe", daysAgo(3), wine, 5),
          startedJSON(shim, "C:\\Users\\Public\\drop.exe", daysAgo(4), ""),
          startedJSON("prefetch", "TEMPX.EXE-11111111.PF", daysAgo(6), ""),
          startedJSON(bam, bobOld, daysAgo(30), system),
          startedJSON(shim, "C:\\Windows\\system32\\cmd.exe", daysAgo(40), ""),
          // Its volume is not one of this machine's drives: the path stays as the file has it.
          R"({"source":"prefetch","path":"\\VOLUME{01d830aab7b763ce-46b7c36b}\\WINDOWS\\SYSTEM32\\CMD.EXE",)"
          R"("time":"2022-05-28T20:51:42.4449180Z","count":10})",
          startedJSON(desktop, "Microsoft.Windows.Explorer", {}, wine, 2),
      }));
  EXPECT_EQ(leadLines(*c.r),
            (std::vector<std::string>{
                "high | Program that ran and is no longer on the disk | "
                "traces/started-programs.jsonl | " +
                    stamp(daysAgo(3)) + " started from the desktop C:\\Users\\Public\\tool.exe",
                tempLead + stamp(daysAgo(1)) + " " + system + " " + bobTemp,
                tempLead + stamp(daysAgo(3)) + " " + wine + " C:\\Users\\Public\\tool.exe",
                tempLead + stamp(daysAgo(4)) + "  C:\\Users\\Public\\drop.exe",
            }));

  EXPECT_EQ(entries["traces/appcompatcache.bin"],
            std::string(reinterpret_cast<const char*>(cache.data()), cache.size()));
  EXPECT_EQ(entries["traces/prefetch/CMD.EXE-0BD30981.pf"], cmdPrefetch);
  auto prefetchRecords = jsonLines(entries["traces/prefetch.jsonl"]);
  ASSERT_EQ(prefetchRecords.size(), 1u);
  EXPECT_EQ(prefetchRecords[0]["run_count"], 10);
  EXPECT_EQ(prefetchRecords[0]["executable"], "CMD.EXE");
  EXPECT_EQ(entries["traces/prefetch/BIG.EXE-33333333.pf"].size(), 2u << 20);
  std::vector<std::string> copied;
  for (const auto& [name, data] : entries)
    if (name.starts_with("traces/prefetch/")) copied.push_back(name);
  EXPECT_EQ(copied, (std::vector<std::string>{"traces/prefetch/BIG.EXE-33333333.pf",
                                              "traces/prefetch/CMD.EXE-0BD30981.pf",
                                              "traces/prefetch/TEMPX.EXE-11111111.PF"}));

  EXPECT_EQ(jsonLines(entries["traces/downloads.jsonl"]),
            (std::vector<nlohmann::json>{
                {{"file", setup},
                 {"hosturl", "https://files.example/setup.exe"},
                 {"modified", stamp(daysAgo(2))},
                 {"zoneid", "3"}},
                {{"file", invoice}, {"modified", stamp(daysAgo(3))}, {"zoneid", "3"}},
            }));
}

// A cache no longer than its header, an empty Prefetch folder and no marked file: nothing but
// the note and the two empty lists.
TEST(StepTraces, WithNothingToReadWritesEmptyLists) {
  plantedTraces m;
  ASSERT_TRUE(m.machine.value("AppCompatCache", "AppCompatCache", 3, [] {
    auto data = cacheOf({{u"C:\\a.exe", daysAgo(1)}});
    data.resize(64);
    return data;
  }()));
  collection c;
  c.folder("Prefetch");
  c.put("Users/bob/Downloads/plain.exe", "MZ");
  collectTraces(
      *c.s, m.places(c.at("Prefetch"), {{"bob", c.at("Users/bob"), ""}, {"gone", c.at("Users/gone"), ""}}));
  EXPECT_EQ(c.s->notes().found, "0 started programs, 0 Prefetch files, 0 downloads");
  EXPECT_EQ(c.notes(), std::vector<std::string>{"no prefetch files, which is normal on servers"});
  EXPECT_TRUE(c.r->leads.sorted().empty());
  auto entries = c.packaged();
  EXPECT_EQ(entries["traces/started-programs.jsonl"], "");
  EXPECT_EQ(entries["traces/downloads.jsonl"], "");
  EXPECT_FALSE(entries.contains("traces/appcompatcache.bin"));
}

// The step itself reads the machine's own background activity key.
TEST(StepTraces, ReadsTheMachinesOwnBackgroundActivity) {
  const std::string sid =
      "S-1-5-21-9-9-" + std::to_string(std::stoul(plantName(), nullptr, 16) % 100000) + "-1001";
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\bam\\State\\UserSettings\\" + sid;
  const std::string program = "\\Device\\HarddiskVolume1\\QuillmorTest\\" + plantName() + ".exe";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, wz(u16(key)), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  auto data = activityData(daysAgo(1));
  LSTATUS set = RegSetValueExW(k, wz(u16(program)), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size()));
  RegCloseKey(k);
  ASSERT_EQ(set, ERROR_SUCCESS);

  collection c;
  stepTraces(*c.s);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, wz(u16(key)), KEY_WOW64_64KEY, 0);
  auto entries = c.packaged();
  EXPECT_NE(
      entries["traces/started-programs.jsonl"].find(
          nlohmann::ordered_json(started{"background activity", program, stamp(daysAgo(1)), sid, 0}).dump()),
      std::string::npos);
}
