#include "collectors/activity/deletedrecord.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

const char* const sid = "S-1-5-21-1472738938-2553470593-1541637330-1001";

recycleRecord sample() {
  recycleRecord r;
  r.version = 2;
  r.size = 18446744073709551615u;  // whatever the machine wrote, written back as it is
  r.deleted = 0x01D81B95987C9C50;
  r.path = "C:\\Users\\AndrewRathbun\\Desktop\\deletedfile.txt";
  return r;
}

}  // namespace

TEST(DeletedRecord, TakesTheUserAndDriveFromWhereTheRecordLies) {
  const std::string s = sid;
  struct {
    const char* what;
    std::string at;
    const char* file;
    const char* user;
    const char* drive;
  } cases[] = {
      {"the system drive's bin", "C:\\$Recycle.Bin\\" + s + "\\$IRL4KYI.txt", "$IRL4KYI.txt", sid, "C:"},
      {"another volume, in other letter case", "e:\\$RECYCLE.BIN\\" + s + "\\$I7BJJ65", "$I7BJJ65", sid,
       "e:"},
      {"a long path", "\\\\?\\D:\\$Recycle.Bin\\" + s + "\\$IABC.doc", "$IABC.doc", sid, "D:"},
      {"forward slashes and doubled ones", "C:/$Recycle.Bin//" + s + "/$Ix", "$Ix", sid, "C:"},
      {"a record straight in the bin has no SID folder", "C:\\$Recycle.Bin\\$Ix", "$Ix", "", "C:"},
      {"a copy outside any bin", "/tmp/evidence/$Ix", "$Ix", "", ""},
      {"a name alone", "$Ix", "$Ix", "", ""},
      {"nothing", "", "", "", ""},
  };
  for (const auto& c : cases) {
    deletedFile d = deletedRecord(sample(), c.at);
    EXPECT_EQ(d.IndexFile, c.file) << c.what;
    EXPECT_EQ(d.UserSid, c.user) << c.what;
    EXPECT_EQ(d.Drive, c.drive) << c.what;
    EXPECT_EQ(d.Path, "C:\\Users\\AndrewRathbun\\Desktop\\deletedfile.txt") << c.what;
  }
}

TEST(DeletedRecord, JsonHoldsEveryFieldInOrder) {
  deletedFile d = deletedRecord(sample(), std::string("C:\\$Recycle.Bin\\") + sid + "\\$IRL4KYI.txt");
  nlohmann::ordered_json j = d;
  EXPECT_EQ(
      j.dump(),
      std::string(
          R"({"path":"C:\\Users\\AndrewRathbun\\Desktop\\deletedfile.txt","size":18446744073709551615,)") +
          R"("deleted":"2022-02-06T20:10:32.9810000Z","index_file":"$IRL4KYI.txt","user_sid":")" + sid +
          R"(","drive":"C:"})");
  recycleRecord none = sample();
  none.deleted = 0;
  EXPECT_EQ(deletedRecord(none, "x").Deleted, "");
}
