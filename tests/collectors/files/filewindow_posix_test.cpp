// The file table read whole, on a volume made by mkntfs and ntfs-3g with the three ways a
// program hides planted (tests/access/plant-hiding.sh), The Sleuth Kit as the reference.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "collect/primitives.h"
#include "collectors/files/filewindow.h"
#include "kit/ntfsimages.h"

namespace {

// istat's "Created:" line of an attribute as our text: "2026-12-16 11:44:15.082144000 (UTC)"
// gives "2026-12-16T11:44:15.0821440Z".
std::string istatCreated(const std::string& image, const std::string& entry, const std::string& attribute) {
  std::string listing = commandOutput("istat " + image + " " + entry);
  size_t at = listing.find(attribute + " Attribute Values:");
  at = listing.find("Created:\t", at);
  std::string t = listing.substr(at + 9, 29);
  return t.substr(0, 10) + "T" + t.substr(11, 16) + "Z";
}

TEST(fileWindow, recordsTheWindowAndRaisesTheThreeLeadsAsTheSleuthKitReadsTheVolume) {
  std::string image = ntfsImages() + "/cases.img";
  auto disk = openFileAccess(image);
  ASSERT_TRUE(disk.has_value());
  auto volume = ntfsVolume::open(std::shared_ptr<randomAccess>(std::move(*disk)));
  ASSERT_TRUE(volume.has_value());
  collection c;
  c.r->since = std::chrono::sys_days(std::chrono::year(2021) / 1 / 1);
  size_t inWindow = readFileWindow(*c.s, **volume, "C:").inWindow;
  EXPECT_EQ(c.notes(), std::vector<std::string>{});

  std::string setBack = ifind(image, "/Tools/setback.exe");
  std::string realCreation = istatCreated(image, setBack, "$FILE_NAME");
  std::string zeroedCreation = istatCreated(image, ifind(image, "/Tools/zeroed.exe"), "$FILE_NAME");
  std::string payload = streamAddress(image, ifind(image, "/Notes.txt"), "payload");
  std::string wiperEntry =
      commandOutput("fls -r -p -d " + image + " | grep 'Tools/wiper.exe$' | sed -E 's/.* ([0-9]+)-.*/\\1/'");
  while (!wiperEntry.empty() && wiperEntry.back() == '\n') wiperEntry.pop_back();
  ASSERT_FALSE(wiperEntry.empty());

  auto entries = c.packaged();
  std::vector<nlohmann::json> rows = jsonLines(entries["ntfs/files-window.jsonl"]);
  EXPECT_EQ(rows.size(), inWindow);
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& row : rows) byPath[row["path"]] = row;
  ASSERT_TRUE(byPath.contains("C:\\Tools\\wiper.exe"));
  ASSERT_TRUE(byPath.contains("C:\\Dropped\\stage2.exe"));
  EXPECT_EQ(byPath["C:\\Dropped\\stage2.exe"]["in_use"], false);
  EXPECT_EQ(byPath["C:\\Tools\\wiper.exe"]["in_use"], false);
  EXPECT_EQ(byPath["C:\\Tools\\wiper.exe"]["entry"].dump(), wiperEntry);
  EXPECT_EQ(byPath["C:\\Notes.txt"]["streams"], nlohmann::json::array({"payload"}));
  EXPECT_EQ(byPath["C:\\Tools\\setback.exe"]["created"], "2020-01-01T00:00:00.0000000Z");
  EXPECT_EQ(byPath["C:\\Tools\\setback.exe"]["name_created"], realCreation);
  // Set back to zero: shown as it is, not left out as a time that is not there. (Setting the
  // times is a change of the entry, which moved its own change time on.)
  for (const char* time : {"created", "modified", "accessed"})
    EXPECT_EQ(byPath["C:\\Tools\\zeroed.exe"][time], "1601-01-01T00:00:00.0000000Z") << time;

  // Newest first, and every path is one of the names fls finds its entry by (a hard link has
  // several), a deleted file's too: fls lists a file deleted with its folder in that folder.
  // fls lists each second stream as "name:stream" besides.
  std::map<std::string, std::set<std::string>> flsPaths;  // entry -> paths
  for (const std::string& line : trimmedLines(commandOutput("fls -r -p " + image))) {
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    size_t from = line.substr(4, 2) == "* " ? 6 : 4;  // a deleted one: "-/r * 68-128-2:"
    std::string address = line.substr(from, colon - from);
    std::string path = line.substr(colon + 2);
    std::replace(path.begin(), path.end(), '/', '\\');
    flsPaths[address.substr(0, address.find('-'))].insert("C:\\" + path);
  }
  std::string previous = "9999";
  std::map<std::string, std::string> newestOf;  // path -> its newest time
  for (const auto& row : rows) {
    std::string newest;
    for (const char* key : {"created", "modified", "changed", "accessed", "name_created", "name_modified",
                            "name_changed", "name_accessed"})
      if (row.contains(key)) newest = std::max(newest, row[key].get<std::string>());
    EXPECT_LE(newest, previous) << row.dump();
    previous = newestOf[row["path"]] = newest;
    std::string entry = row["entry"].dump();
    // A freed record without a name has no path; fls makes one up of its number.
    bool named = row["path"] != "C:\\$OrphanFiles";
    if (row["in_use"] == false && named) EXPECT_TRUE(flsPaths.contains(entry)) << row.dump();
    if (flsPaths.contains(entry) && named) {
      std::string path = row["path"];
      bool listed = false;  // by its name, or only by its streams' ("$Secure:$SDS")
      for (const std::string& p : flsPaths[entry]) listed = listed || p == path || p.starts_with(path + ":");
      EXPECT_TRUE(listed) << row.dump();
    }
  }

  EXPECT_EQ(
      leadLines(*c.r),
      (std::vector<std::string>{
          "high | Program hidden in a second stream of a file | ntfs/$MFT | C:\\Notes.txt:payload, 2 KB",
          "medium | Program whose creation time was set back | ntfs/files-window.jsonl | "
          "C:\\Tools\\setback.exe, "
          "created 2020-01-01T00:00:00.0000000Z by its record, " +
              realCreation + " by its name",
          "medium | Program whose creation time was set back | ntfs/files-window.jsonl | "
          "C:\\Tools\\zeroed.exe, created 1601-01-01T00:00:00.0000000Z by its record, " +
              zeroedCreation + " by its name",
          "medium | Program deleted in the last days | ntfs/files-window.jsonl | C:\\Dropped\\stage2.exe, "
          "deleted after " +
              newestOf["C:\\Dropped\\stage2.exe"],
          "medium | Program deleted in the last days | ntfs/files-window.jsonl | C:\\Tools\\wiper.exe, "
          "deleted "
          "after " +
              newestOf["C:\\Tools\\wiper.exe"],
      }));
  EXPECT_TRUE(entries["samples/stream-Notes.txt-payload.sample"] == icat(image, payload));
  EXPECT_EQ(entries["samples/stream-Notes.txt-payload.sample"].substr(0, 2), "MZ");
}

}  // namespace
