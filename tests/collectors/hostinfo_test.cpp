#include "collectors/host/hostinfo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
