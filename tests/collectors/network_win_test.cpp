// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <gtest/gtest.h>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/host/network.h"

// Wine lists the machine's real sockets but never their owners (the PID is always 0), so
// the test looks for a socket of its own by its address alone.
TEST(StepNetwork, ListsAListeningSocketOfTheMachine) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int size = sizeof at;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
  std::string local = strf("127.0.0.1:%u", ntohs(at.sin_port));

  collection c;
  stepNetwork(*c.s);
  bool seen = false;
  for (const conn& row : c.r->closeRecords().conns)
    seen |= row.Proto == "tcp" && row.Local == local && row.State == "listening";
  EXPECT_TRUE(seen) << local;
  // The test machine's own connections decide the second count.
  EXPECT_NE(c.s->notes().found.find(" listening, "), std::string::npos) << c.s->notes().found;
  auto entries = c.packaged();
  EXPECT_NE(entries["connections.jsonl"].find("\"local\":\"" + local + "\",\"state\":\"listening\""),
            std::string::npos);
  closesocket(listener);
  WSACleanup();
}
