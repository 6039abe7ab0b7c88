#include "collectors/host/connrules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace {

void put32(std::vector<std::byte>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::byte(v >> (8 * i) & 0xff);
}

void putBytes(std::vector<std::byte>& b, size_t at, std::initializer_list<int> bytes) {
  for (int v : bytes) b[at++] = std::byte(v);
}

// The port field as the system fills it: the port's high byte first in memory.
uint32_t portField(unsigned port) { return (port >> 8) | (port & 0xff) << 8; }

std::vector<std::byte> tableOf(uint32_t count, size_t rowSize, size_t rows) {
  std::vector<std::byte> t(4 + rowSize * rows);
  put32(t, 0, count);
  return t;
}

std::string jsonOf(const std::vector<conn>& rows) {
  std::string out;
  for (const conn& c : rows) out += nlohmann::ordered_json(c).dump() + "\n";
  return out;
}

process proc(int64_t pid, std::string name, std::string path, std::string command = "") {
  process p;
  p.PID = pid;
  p.Name = std::move(name);
  p.Path = std::move(path);
  p.Command = std::move(command);
  return p;
}

}  // namespace

TEST(ConnRows, DecodesEachTableLayout) {
  auto tcp = tableOf(2, 24, 2);
  put32(tcp, 4 + 0, 2);  // listening on all addresses, port 445
  put32(tcp, 4 + 8, portField(445));
  put32(tcp, 4 + 20, 4);
  put32(tcp, 28 + 0, 5);  // established from 10.0.0.5:50000 to 142.250.1.1:443
  putBytes(tcp, 28 + 4, {10, 0, 0, 5});
  put32(tcp, 28 + 8, portField(50000));
  putBytes(tcp, 28 + 12, {142, 250, 1, 1});
  put32(tcp, 28 + 16, portField(443));
  put32(tcp, 28 + 20, 4242);
  EXPECT_EQ(jsonOf(connRows(tcp, socketTable::tcp)),
            "{\"proto\":\"tcp\",\"local\":\"0.0.0.0:445\",\"state\":\"listening\",\"pid\":4}\n"
            "{\"proto\":\"tcp\",\"local\":\"10.0.0.5:50000\",\"remote\":\"142.250.1.1:443\",\"state\":"
            "\"established\",\"pid\":4242}\n");

  auto tcp6 = tableOf(1, 56, 1);
  put32(tcp6, 4 + 20, portField(135));
  put32(tcp6, 4 + 48, 2);
  EXPECT_EQ(jsonOf(connRows(tcp6, socketTable::tcp6)),
            "{\"proto\":\"tcp6\",\"local\":\"[::]:135\",\"state\":\"listening\"}\n");

  auto tcp6mapped = tableOf(1, 56, 1);  // an IPv4-mapped peer in time wait, owned by nobody
  putBytes(tcp6mapped, 4 + 24, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 8, 8, 4, 4});
  put32(tcp6mapped, 4 + 44, portField(53));
  put32(tcp6mapped, 4 + 48, 11);
  EXPECT_EQ(jsonOf(connRows(tcp6mapped, socketTable::tcp6)),
            "{\"proto\":\"tcp6\",\"local\":\"[::]:0\",\"remote\":\"8.8.4.4:53\",\"state\":\"time wait\"}\n");

  auto udp = tableOf(1, 12, 1);
  putBytes(udp, 4, {127, 0, 0, 1});
  put32(udp, 8, portField(53));
  put32(udp, 12, 900);
  EXPECT_EQ(jsonOf(connRows(udp, socketTable::udp)),
            "{\"proto\":\"udp\",\"local\":\"127.0.0.1:53\",\"pid\":900}\n");

  auto udp6 = tableOf(1, 28, 1);
  putBytes(udp6, 4, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  put32(udp6, 4 + 20, portField(5353));
  EXPECT_EQ(jsonOf(connRows(udp6, socketTable::udp6)), "{\"proto\":\"udp6\",\"local\":\"[fe80::1]:5353\"}\n");
}

TEST(ConnRows, ReadsOnlyTheWholeRowsTheBytesHold) {
  struct {
    const char* what;
    std::vector<std::byte> table;
    size_t rows;
  } cases[] = {
      {"empty", {}, 0},
      {"a count cut short", std::vector<std::byte>(3), 0},
      {"no rows", tableOf(0, 24, 0), 0},
      {"a count far above the rows", tableOf(0xffffffff, 24, 3), 3},
      {"a last row cut short",
       [] {
         auto t = tableOf(2, 24, 2);
         t.pop_back();
         return t;
       }(),
       1},
      {"more rows than counted", tableOf(1, 24, 5), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(connRows(c.table, socketTable::tcp).size(), c.rows) << c.what;
}

TEST(TcpState, NamesEveryStateAndNothingOutside) {
  std::vector<std::string> names;
  for (uint32_t n = 0; n <= 13; ++n) names.push_back(tcpState(n));
  EXPECT_EQ(names, (std::vector<std::string>{"", "closed", "listening", "syn sent", "syn received",
                                             "established", "closing", "closing", "close wait", "closing",
                                             "closing", "time wait", "closing", ""}));
  EXPECT_EQ(tcpState(0xffffffff), "");
}

TEST(JudgeConnections, CountsAndRaisesLeadsOnlyForPublicPeers) {
  std::vector<process> procs = {
      proc(4242, "chrome.exe", "C:\\Program Files\\Google\\chrome.exe"),
      proc(50, "NOTEPAD.EXE", "C:\\Windows\\notepad.exe", "notepad.exe secret.txt"),
      proc(60, "x.exe", "C:\\Users\\bob\\AppData\\Local\\Temp\\x.exe"),
  };
  auto tcp = [](std::string remote, int64_t pid, std::string state = "established") {
    conn c;
    c.Proto = "tcp";
    c.Local = "10.0.0.5:50000";
    c.Remote = std::move(remote);
    c.State = std::move(state);
    c.PID = pid;
    return c;
  };
  struct {
    const char* what;
    conn c;
    std::vector<std::string> titles;
    int internet;
  } cases[] = {
      {"a browser to the internet", tcp("142.250.1.1:443", 4242), {}, 1},
      {"notepad to the internet",
       tcp("142.250.1.1:443", 50),
       {"Windows tool with a connection to the internet"},
       1},
      {"a program in a temporary folder",
       tcp("[2606:4700::1111]:443", 60),
       {"Connection to the internet from a program in a temporary folder"},
       1},
      {"a private peer on a malware port", tcp("192.168.1.10:4444", 4242), {}, 0},
      {"a public peer on a malware port",
       tcp("8.8.8.8:4444", 4242),
       {"Connection to a port that malware likes"},
       1},
      {"a public peer on a longer port", tcp("8.8.8.8:44444", 4242), {}, 1},
      {"an owner that is not listed",
       tcp("8.8.8.8:14444", 999),
       {"Connection to a port that malware likes"},
       1},
      {"no peer", tcp("", 4242, "listening"), {}, 0},
  };
  for (const auto& c : cases) {
    connVerdict v = judgeConnections({c.c}, procs, "C:\\Windows");
    std::vector<std::string> titles;
    for (const auto& f : v.findings) titles.push_back(f.title);
    EXPECT_EQ(titles, c.titles) << c.what;
    EXPECT_EQ(v.toInternet, c.internet) << c.what;
  }
  connVerdict notepad = judgeConnections({tcp("142.250.1.1:443", 50)}, procs, "C:\\Windows");
  ASSERT_EQ(notepad.findings.size(), 1u);
  EXPECT_EQ(notepad.findings[0].evidence,
            "C:\\Windows\\notepad.exe to 142.250.1.1:443, PID 50: notepad.exe secret.txt");
  EXPECT_EQ(notepad.findings[0].level, "high");
}

TEST(JudgeConnections, CountsListeningTcpButNeverUdp) {
  conn listening;
  listening.Proto = "tcp";
  listening.State = "listening";
  conn udp;
  udp.Proto = "udp";
  connVerdict v = judgeConnections({listening, listening, udp}, {}, "C:\\Windows");
  EXPECT_EQ(v.listening, 2);
  EXPECT_EQ(v.toInternet, 0);
}

TEST(NameOwners, TakesTheLastRecordOfAProcessId) {
  std::vector<conn> conns(2);
  conns[0].PID = 7;
  conns[1].PID = 8;
  nameOwners(conns, {proc(7, "old.exe", ""), proc(7, "new.exe", "")});
  EXPECT_EQ(conns[0].Process, "new.exe");
  EXPECT_EQ(conns[1].Process, "");
}
