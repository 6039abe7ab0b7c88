#include "collectors/traces/zonemark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/bytes.h"

namespace {

std::vector<std::byte> utf8(const std::string& text) {
  auto b = std::as_bytes(std::span(text));
  return {b.begin(), b.end()};
}

const std::string file = "C:\\Users\\bob\\Downloads\\setup.exe";
const std::string modified = "2024-01-31T14:25:02Z";

}  // namespace

TEST(DownloadRecord, TakesEveryKeyOfTheMarkInLowerCase) {
  struct {
    const char* what;
    std::vector<std::byte> stream;
    download want;
  } cases[] = {
      {"UTF-16 with a byte order mark, as Windows writes it",
       le16(u"\uFEFF[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://files.example/setup.exe\r\n"),
       {{"file", file},
        {"modified", modified},
        {"zoneid", "3"},
        {"hosturl", "https://files.example/setup.exe"}}},
      {"UTF-8 as browsers write it",
       utf8("[ZoneTransfer]\nZoneId=3\nReferrerUrl=https://example.com/?q=a=b\n  "
            "LastWriterPackageFamilyName=X  \n"),
       {{"file", file},
        {"modified", modified},
        {"zoneid", "3"},
        {"referrerurl", "https://example.com/?q=a=b"},
        {"lastwriterpackagefamilyname", "X"}}},
      {"keys of the stream replace the file's own",
       utf8("File=evil\nMODIFIED=never\nzoneid=1\nZoneId=4"),
       {{"file", "evil"}, {"modified", "never"}, {"zoneid", "4"}}},
      {"an empty mark", {}, {{"file", file}, {"modified", modified}}},
      {"invalid bytes",
       utf8("HostUrl=a\xFF\xFE"
            "b"),
       {{"file", file}, {"modified", modified}, {"hosturl", "a?b"}}},
      {"values of 4000 bytes are left out",
       utf8("A=" + std::string(3999, 'x') + "\nB=" + std::string(4000, 'y')),
       {{"file", file}, {"modified", modified}, {"a", std::string(3999, 'x')}}},
  };
  for (const auto& c : cases) EXPECT_EQ(downloadRecord(file, modified, c.stream), c.want) << c.what;
}
