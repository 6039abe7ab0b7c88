#include "collectors/host/hostinfo.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/stamp.h"

using namespace std::chrono;

static regMap values(std::initializer_list<std::pair<std::string, std::string>> texts) {
  regMap m;
  for (const auto& [name, text] : texts) {
    regValue v;
    v.name = name;
    v.text = text;
    m[name] = v;
  }
  return m;
}

TEST(HostInfo, VersionAndKernelFromCurrentVersion) {
  struct {
    regMap in;
    std::string version, kernel;
  } cases[] = {
      {values({{"productname", "Windows 10 Pro"},
               {"displayversion", "23H2"},
               {"currentbuildnumber", "22631"},
               {"ubr", "3447"}}),
       "Windows 11 Pro 23H2", "build 22631.3447"},
      {values(
           {{"productname", "Windows 10 Pro"}, {"displayversion", "23H2"}, {"currentbuildnumber", "19045"}}),
       "Windows 10 Pro 23H2", "build 19045."},
      {values({{"productname", "Windows 10 Home"}, {"currentbuildnumber", "22000"}}), "Windows 11 Home",
       "build 22000."},
      {values({{"productname", "Windows 10 Home"}, {"currentbuildnumber", "21999"}}), "Windows 10 Home",
       "build 21999."},
      {values({{"productname", "Windows Server 2022 Standard"},
               {"releaseid", "2009"},
               {"currentbuildnumber", "20348"}}),
       "Windows Server 2022 Standard 2009", "build 20348."},
      {values({{"productname", "Windows 7"}, {"csdversion", "Service Pack 1"}, {"currentbuild", "7601"}}),
       "Windows 7 Service Pack 1", "build 7601."},
      {values({{"productname", "Windows 10 Pro"}, {"currentbuildnumber", "x22631"}, {"ubr", "5"}}),
       "Windows 10 Pro", "build x22631.5"},
      {values({{"ubr", "7"}}), "", "build .7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostVersion(c.in), c.version);
    EXPECT_EQ(hostKernel(c.in), c.kernel);
  }
}

TEST(HostInfo, ZoneAndLocalTime) {
  EXPECT_EQ(zoneText("CET", 3600), "CET (UTC+1)");
  EXPECT_EQ(zoneText("IST", 19800), "IST (UTC+5.5)");
  EXPECT_EQ(zoneText("NST", -12600), "NST (UTC-3.5)");
  EXPECT_EQ(zoneText("UTC", 0), "UTC (UTC+0)");
  auto t = sys_days{2024y / 5 / 1} + 10h + 30min + 500ms;
  EXPECT_EQ(localStamp(t, 7200), "2024-05-01T12:30:00+02:00");
  EXPECT_EQ(localStamp(t, -12600), "2024-05-01T07:00:00-03:30");
  EXPECT_EQ(localStamp(t, 0), "2024-05-01T10:30:00Z");
}

// InstallDate is a number of the registry, which anyone with rights may set to anything.
TEST(HostInfo, InstallDateWithinTheClock) {
  using clock = system_clock;
  const auto largest = static_cast<uint64_t>(duration_cast<seconds>(clock::duration::max()).count() - 1);
  struct {
    const char* what;
    uint64_t seconds;
    clock::time_point want;
  } cases[] = {
      {"zero", 0, {}},
      {"normal", 1700000000, sys_days{2023y / 11 / 14} + 22h + 13min + 20s},
      {"one", 1, clock::time_point{} + 1s},
      {"largest 32-bit", UINT32_MAX, sys_days{2106y / 2 / 7} + 6h + 28min + 15s},
      {"negative as signed", static_cast<uint64_t>(-86400), {}},
      {"all bits", UINT64_MAX, {}},
      {"huge", 1ULL << 40, {}},
      {"just past the clock", largest + 1, {}},
      {"the last the clock holds", largest,
       clock::time_point(duration_cast<clock::duration>(seconds(largest)))},
  };
  for (const auto& c : cases) EXPECT_EQ(fromUnixSeconds(c.seconds), c.want) << c.what;
  EXPECT_EQ(stamp(fromUnixSeconds(1700000000)), "2023-11-14T22:13:20Z");
  EXPECT_EQ(stamp(fromUnixSeconds(UINT64_MAX)), "");
}

// TIME_ZONE_INFORMATION holds each name in 32 units, with no promise of a zero at the end.
TEST(HostInfo, ZoneNameWithinItsArray) {
  auto array = [](std::u16string_view text) {
    std::array<char16_t, 32> units{};
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 32), units.begin());
    return units;
  };
  std::u16string full(32, u'W');
  struct {
    const char* what;
    std::array<char16_t, 32> units;
    std::string want;
  } cases[] = {
      {"terminated", array(u"W. Europe Standard Time"), "W. Europe Standard Time"},
      {"empty", array(u""), ""},
      {"all 32 units, no zero", array(full), std::string(32, 'W')},
      {"zero in the middle", array(std::u16string_view(u"CET\0junk", 8)), "CET"},
      {"lone surrogate", array(u"X\xD800"), "X\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(zoneName(c.units), c.want) << c.what;
  // A neighbour right behind the array must not be read as part of the name.
  struct {
    std::array<char16_t, 32> name;
    char16_t after[4] = {u'X', u'X', u'X', 0};
  } laidOut{array(full)};
  EXPECT_EQ(zoneName(laidOut.name), std::string(32, 'W'));
}

TEST(HostInfo, ZoneOffsetFromTheBiasesWithinADay) {
  struct {
    long bias, extra, want;
  } cases[] = {
      {-60, 0, 3600},
      {-60, -60, 7200},
      {300, 0, -18000},
      {-330, 0, 19800},
      {0, 0, 0},
      {-14 * 60, 0, 14 * 3600},
      {INT32_MAX, INT32_MAX, -86400},
      {INT32_MIN, INT32_MIN, 86400},
      {INT32_MIN, 0, 86400},
      {-2000, 0, 86400},
  };
  for (const auto& c : cases) EXPECT_EQ(zoneOffset(c.bias, c.extra), c.want) << c.bias << " " << c.extra;
}

TEST(HostInfo, AddressFilterAndNullList) {
  for (const char* skipped : {"127.0.0.1/8", "::1/128", "fe80::1c2d:3e4f:5a6b:7c8d/64"})
    EXPECT_FALSE(listedAddress(skipped)) << skipped;
  for (const char* kept : {"169.254.10.20/16", "192.168.1.5/24", "2001:db8::5/64"})
    EXPECT_TRUE(listedAddress(kept)) << kept;
  hostInfo h;
  nlohmann::ordered_json j = h;
  EXPECT_TRUE(j["addresses"].is_null());
  EXPECT_FALSE(j.contains("kernel"));
  EXPECT_FALSE(j.contains("more"));
  EXPECT_EQ(j.begin().key(), "hostname");
}
