#include <gtest/gtest.h>

#include "collectors/host/hostinfo.h"
#include "win/paths.h"

// Under Wine: the host name is the Linux machine's, the version comes from the prefix's
// Windows 10 identity; the domain may be empty and the addresses are the host's own.
TEST(ReadHost, FillsWhatTheMachineGives) {
  hostInfo h = readHost();
  EXPECT_FALSE(h.Hostname.empty());
  EXPECT_EQ(h.OS, "Windows");
  EXPECT_EQ(h.Arch, "amd64");
  EXPECT_NE(h.Version.find("Windows"), std::string::npos) << h.Version;
  EXPECT_TRUE(h.Kernel.starts_with("build ")) << h.Kernel;
  EXPECT_NE(h.Kernel.find('.'), std::string::npos);
  EXPECT_EQ(h.UTC.size(), 20u) << h.UTC;
  EXPECT_EQ(h.UTC.back(), 'Z');
  EXPECT_NE(h.Zone.find(" (UTC"), std::string::npos) << h.Zone;
  EXPECT_FALSE(h.Booted.empty());
  EXPECT_TRUE(h.More.contains("registered_owner"));
  EXPECT_TRUE(h.More.contains("domain"));
  EXPECT_EQ(h.More.at("system_root"), place().windows);
  if (h.Addresses) {
    for (const auto& a : *h.Addresses) {
      EXPECT_EQ(a.find(" 127."), std::string::npos) << a;
      EXPECT_EQ(a.find(" fe80"), std::string::npos) << a;
    }
  }
}
