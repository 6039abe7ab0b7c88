#include "collectors/host/netconfig.h"

#include <gtest/gtest.h>

TEST(PortForwarding, NeedsARowNotJustTheHeaders) {
  struct {
    const char* output;
    bool want;
  } cases[] = {
      {"", false},
      {"\r\nListen on ipv4:             Connect to ipv4:\r\n\r\nAddress         Port        Address         "
       "Port\r\n"
       "--------------- ----------  --------------- ----------\r\n",
       false},
      {"Address         Port        Address         Port\r\n"
       "--------------- ----------  --------------- ----------\r\n0.0.0.0         8080        10.0.0.5       "
       " 3389\r\n",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(portForwarding(c.output), c.want) << c.output;
}

TEST(RedirectedSites, KeepsTheTrimmedLinesThatNameASite) {
  std::string hosts =
      "# Copyright (c) 1993-2009 Microsoft Corp.\r\n"
      "#\r\n"
      "127.0.0.1       localhost\r\n"
      "127.0.0.1 Update-Microsoft-Mirror\r\n"
      "# 127.0.0.1 kaspersky-mirror\r\n"
      "   0.0.0.0 www.virustotal.com   \r\n"
      "10.0.0.7 preset-server\r\n"
      "    # 1.2.3.4 eset.com\r\n"
      "0.0.0.0 eset.com microsoft.com";  // one line, one evidence line
  EXPECT_EQ(redirectedSites(hosts),
            (std::vector<std::string>{"127.0.0.1 Update-Microsoft-Mirror", "0.0.0.0 www.virustotal.com",
                                      "10.0.0.7 preset-server", "0.0.0.0 eset.com microsoft.com"}));
  EXPECT_TRUE(redirectedSites("").empty());
}
