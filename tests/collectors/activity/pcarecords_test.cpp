#include "collectors/activity/pcarecords.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

std::string lines(const std::vector<pcaLaunch>& records) {
  std::string out;
  for (const pcaLaunch& r : records) out += nlohmann::ordered_json(r).dump() + "\n";
  return out;
}

std::vector<std::byte> text(std::string_view t) {
  std::vector<std::byte> out;
  for (char c : t) out.push_back(std::byte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TEST(PcaRecords, LaunchListGivesPathTimeAndSourceTheDatabaseItsDetailsToo) {
  pcaFile launches = readPcaLaunchList(text("C:\\Temp\\tool.exe|2023-05-25 01:20:30.123\r\n"));
  pcaFile general =
      readPcaGeneralDb(text("0|2023-06-12 08:15:02.481|2|%programfiles%\\app.exe|App|Vendor Inc.|1.2|0006ab|"
                            "Abnormal process exit with code 0xc0000005\r\n"
                            "0|2023-06-12 08:16:00.000|2|C:\\x.exe|||||\r\n"));
  EXPECT_EQ(
      lines(pcaRecords(launches, "PcaAppLaunchDic.txt")),
      R"({"path":"C:\\Temp\\tool.exe","time":"2023-05-25T01:20:30.1230000Z","source":"PcaAppLaunchDic.txt"})"
      "\n");
  EXPECT_EQ(
      lines(pcaRecords(general, "PcaGeneralDb0.txt")),
      R"({"path":"%programfiles%\\app.exe","time":"2023-06-12T08:15:02.4810000Z","source":"PcaGeneralDb0.txt",)"
      R"("description":"App","vendor":"Vendor Inc.","version":"1.2",)"
      R"("exit_code":"Abnormal process exit with code 0xc0000005"})"
      "\n"
      R"({"path":"C:\\x.exe","time":"2023-06-12T08:16:00.0000000Z","source":"PcaGeneralDb0.txt"})"
      "\n");
}
