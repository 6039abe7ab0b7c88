#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "collect/primitives.h"
#include "collectors/scanner/defender.h"
#include "kit/plant.h"

namespace {

constexpr int64_t MiB = 1 << 20;

// The scanner's two settings keys, both below one planted key of the 64-bit view.
struct plantedScanner {
  plantedKey key{plantRoot::machine};
  defenderPlaces places(const std::string& folder) const {
    return {{key.path("Local"), key.path("Policy")}, folder};
  }
  bool exclude(const std::string& place, const std::string& kind, const std::string& item) const {
    return key.number(place + "\\Exclusions\\" + kind, item, 0);
  }
};

std::vector<std::string> packagedUnder(const std::map<std::string, std::string>& entries,
                                       const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [name, data] : entries)
    if (name.starts_with(folder)) names.push_back(name);
  return names;
}

}  // namespace

TEST(StepDefender, ReadsExclusionsAndSwitchesOfBothPlacesAndCopiesLogsAndHistory) {
  plantedScanner m;
  ASSERT_TRUE(m.key.ok());
  ASSERT_TRUE(m.exclude("Local", "Paths", "C:\\Users\\Public\\Tools"));
  ASSERT_TRUE(m.exclude("Local", "Paths", "D:\\Data"));
  ASSERT_TRUE(m.exclude("Local", "Processes", "sqlservr.exe"));
  ASSERT_TRUE(m.exclude("Local", "Extensions", ".log"));
  ASSERT_TRUE(m.exclude("Local", "IpAddresses", "10.1.2.3"));
  ASSERT_TRUE(m.key.number("Local\\Real-Time Protection", "DisableRealtimeMonitoring", 1));
  ASSERT_TRUE(m.key.number("Local", "DisableAntiSpyware", 0));
  ASSERT_TRUE(m.exclude("Policy", "Processes", "powershell.exe"));
  ASSERT_TRUE(m.exclude("Policy", "Extensions", "ps1"));
  ASSERT_TRUE(m.exclude("Policy", "Paths", "c:"));
  ASSERT_TRUE(m.key.number("Policy", "DISABLEANTISPYWARE", 1));
  ASSERT_TRUE(m.key.number("Policy\\Exclusions", "Exclusions_Paths", 1));  // a setting, not an exclusion

  collection c;
  c.put("Defender/Support/MPLog-20240501-101112.log", "log of the scanner");
  c.put("Defender/Support/MpDetection-20240501-101112.log", "detections");
  c.put("Defender/Support/MpCmdRun.log", "not the scanner's own log");
  c.put("Defender/Support/Old/MPLog-20230101-000000.log", "below the top level");
  const std::string history = "Defender/Scans/History/Service/DetectionHistory";
  c.put(history + "/02/6F1BE8A5-0000-4000-8000-000000000001", "one detection");
  c.put(history + "/1/2/3/4/deepest", "four levels down");
  c.put(history + "/1/2/3/4/5/deeper", "five levels down");

  collectDefender(*c.s, m.places(c.at("Defender")));

  EXPECT_EQ(c.s->notes().found, "2 detections, 7 exclusions");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  std::string local = "HKLM\\" + m.key.path("Local"), policy = "HKLM\\" + m.key.path("Policy");
  EXPECT_EQ(leadLines(*c.r),
            (std::vector<std::string>{
                "high | Place that the virus scanner skips | defender/exclusions.json | "
                "Paths: C:\\Users\\Public\\Tools",
                "high | Place that the virus scanner skips | defender/exclusions.json | Paths: D:\\Data",
                "high | Place that the virus scanner skips | defender/exclusions.json | "
                "Processes: sqlservr.exe",
                "high | Place that the virus scanner skips | defender/exclusions.json | Extensions: .log",
                "high | Place that the virus scanner skips | defender/exclusions.json | "
                "IpAddresses: 10.1.2.3",
                "high | Place that the virus scanner skips | defender/exclusions.json | Paths: c:",
                "high | Place that the virus scanner skips | defender/exclusions.json | "
                "Processes: powershell.exe",
                "high | Place that the virus scanner skips | defender/exclusions.json | Extensions: ps1",
                "medium | Windows virus scanner is switched off | registry | " + local,
                "medium | Windows virus scanner is switched off | registry | " + policy,
            }));

  auto entries = c.packaged();
  EXPECT_EQ(nlohmann::json::parse(entries["defender/exclusions.json"]),
            nlohmann::json::parse(R"({"Extensions": [".log", "ps1"], "IpAddresses": ["10.1.2.3"],
                                      "Paths": ["C:\\Users\\Public\\Tools", "D:\\Data", "c:"],
                                      "Processes": ["sqlservr.exe", "powershell.exe"]})"));
  EXPECT_EQ(entries["defender/exclusions.json"].find("{\n \"Extensions\": [\n  \".log\","), 0u)
      << entries["defender/exclusions.json"];
  EXPECT_EQ(packagedUnder(entries, "defender/support/"),
            (std::vector<std::string>{"defender/support/MPLog-20240501-101112.log",
                                      "defender/support/MpDetection-20240501-101112.log"}));
  EXPECT_EQ(packagedUnder(entries, "defender/detection-history/"),
            (std::vector<std::string>{"defender/detection-history/02/6F1BE8A5-0000-4000-8000-000000000001",
                                      "defender/detection-history/1/2/3/4/deepest"}));
}

// Each of the scanner's logs keeps at most its last 40 MiB, and their full sizes share a
// budget of 80 MiB: the 50 MiB log is cut, the 30 MiB one fits whole, the 10 MiB one no
// longer does.
TEST(StepDefender, SupportLogsAreCutAndTakenWithinTheirBudget) {
  collection c;
  c.folder("Defender/Support");
  std::string first = c.putSparse("Defender/Support/MPLog-1.log", 50 * MiB, {{10 * MiB, "kept from here"}});
  c.putSparse("Defender/Support/MPLog-2.log", 30 * MiB);
  c.putSparse("Defender/Support/MPLog-3.log", 10 * MiB);
  plantedScanner m;
  collectDefender(*c.s, m.places(c.at("Defender")));

  EXPECT_EQ(c.notes(), std::vector<std::string>{first + " is 50 MB, only its last 40 MB were kept"});
  auto entries = c.packaged();
  EXPECT_EQ(packagedUnder(entries, "defender/support/"),
            (std::vector<std::string>{"defender/support/MPLog-1.log", "defender/support/MPLog-2.log"}));
  EXPECT_EQ(entries["defender/support/MPLog-1.log"].size(), size_t(40 * MiB));
  EXPECT_EQ(entries["defender/support/MPLog-1.log"].substr(0, 14), "kept from here");
  EXPECT_EQ(entries["defender/support/MPLog-2.log"].size(), size_t(30 * MiB));
}

// A machine without the scanner: an empty exclusions file and nothing else.
TEST(StepDefender, WithoutTheScannerItWritesAnEmptyListAndRaisesNothing) {
  plantedScanner m;
  collection c;
  collectDefender(*c.s, m.places(c.at("Defender")));
  EXPECT_EQ(c.s->notes().found, "0 detections, 0 exclusions");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_TRUE(c.r->leads.sorted().empty());
  EXPECT_EQ(c.packaged(), (std::map<std::string, std::string>{{"defender/exclusions.json", "{}\n"}}));
}
