#include "collectors/activity/browserhistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/scratch.h"
#include "kit/sqlitefiles.h"

namespace {

// The tables as Chromium 120 creates them in a profile's History.
const char* chromiumSchema =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,"
    "visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,"
    "last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);"
    "CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT,url INTEGER NOT NULL,visit_time INTEGER NOT "
    "NULL,"
    "from_visit INTEGER,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,"
    "visit_duration INTEGER DEFAULT 0 NOT NULL,incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT "
    "NULL,"
    "opener_visit INTEGER,originator_cache_guid TEXT,originator_visit_id INTEGER,originator_from_visit "
    "INTEGER,"
    "originator_opener_visit INTEGER,is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL,"
    "consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL,external_referrer_url TEXT,"
    "visited_link_id INTEGER DEFAULT 0 NOT NULL);"
    "CREATE TABLE downloads (id INTEGER PRIMARY KEY,guid VARCHAR NOT NULL,current_path LONGVARCHAR NOT NULL,"
    "target_path LONGVARCHAR NOT NULL,start_time INTEGER NOT NULL,received_bytes INTEGER NOT NULL,"
    "total_bytes INTEGER NOT NULL,state INTEGER NOT NULL,danger_type INTEGER NOT NULL,"
    "interrupt_reason INTEGER NOT NULL,hash BLOB NOT NULL,end_time INTEGER NOT NULL,opened INTEGER NOT NULL,"
    "last_access_time INTEGER NOT NULL,transient INTEGER NOT NULL,referrer VARCHAR NOT NULL,"
    "site_url VARCHAR NOT NULL,embedder_download_data VARCHAR NOT NULL,tab_url VARCHAR NOT NULL,"
    "tab_referrer_url VARCHAR NOT NULL,http_method VARCHAR NOT NULL,by_ext_id VARCHAR NOT NULL,"
    "by_ext_name VARCHAR NOT NULL,by_web_app_id VARCHAR NOT NULL,etag VARCHAR NOT NULL,"
    "last_modified VARCHAR NOT NULL,mime_type VARCHAR(255) NOT NULL,original_mime_type VARCHAR(255) NOT "
    "NULL);"
    "CREATE TABLE downloads_url_chains (id INTEGER NOT NULL,chain_index INTEGER NOT NULL,"
    "url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index));";

// 2024-03-07T10:00:00Z in Chromium's microseconds since 1601.
const long long webkit2024 = 13354279200000000LL;

const char* chromiumRows =
    "INSERT INTO urls VALUES (1,'https://example.org/','Example',2,1,13354279200000000,0),"
    " (2,'https://bad.example/get','Get it',1,0,13354279260000000,0);"
    "INSERT INTO visits(id,url,visit_time) VALUES (1,1,13354279200000000),(2,1,13354279230123456),"
    " (3,2,13354279260000000);"
    "INSERT INTO downloads VALUES (1,'g','C:\\Users\\Bob\\Downloads\\tool.exe.crdownload',"
    " 'C:\\Users\\Bob\\Downloads\\tool.exe',13354279260000000,4096,4096,1,0,0,x'',13354279261500000,0,0,0,"
    " 'https://bad.example/get','','','','','','','','','','','application/x-msdownload','');"
    "INSERT INTO downloads_url_chains VALUES (1,1,'https://cdn.bad.example/tool.exe'),"
    " (1,0,'https://bad.example/dl');";

// The tables as Firefox 115 creates them in places.sqlite.
const char* firefoxSchema =
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host "
    "LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,"
    " frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT,"
    " foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT,"
    " preview_image_url TEXT, site_name TEXT, origin_id INTEGER, recalc_frecency INTEGER NOT NULL DEFAULT 0,"
    " alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
    " visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,"
    " triggeringPlaceId INTEGER);"
    "CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);"
    "CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER,"
    " content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0,"
    " dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);"
    "CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);";

const char* firefoxRows =
    "INSERT INTO moz_places(id,url,title,visit_count,typed) VALUES (1,'https://example.org/','Example',2,1),"
    " (2,'https://bad.example/tool%20x.exe',NULL,1,0);"
    "INSERT INTO moz_historyvisits(id,place_id,visit_date) VALUES "
    "(1,1,1709287200000000),(2,1,1709287230123456),"
    " (3,2,1709287260000000);"
    "INSERT INTO moz_anno_attributes VALUES (1,'downloads/destinationFileURI'),(2,'downloads/metaData');"
    "INSERT INTO moz_annos(place_id,anno_attribute_id,content,dateAdded) VALUES"
    " (2,1,'file:///C:/Users/Bob/Downloads/tool%20x.exe',1709287260000000),"
    " (2,2,'{\"state\":1,\"deleted\":false,\"endTime\":1709287261500,\"fileSize\":4096}',1709287261500000);";

const historyOwner bob{"Chromium", "Default", "Bob", "C:\\Users\\Bob\\History"};

std::string visitLines(const historyRead& r) {
  std::string out;
  for (const browserVisit& v : r.visits)
    out += v.Url + "|" + v.Title + "|" + v.Time + "|" + std::to_string(v.VisitCount) +
           (v.TypedCount ? "|" + std::to_string(*v.TypedCount) : "") + "\n";
  return out;
}

bool noted(const historyRead& r, const std::string& part) {
  return std::any_of(r.notes.begin(), r.notes.end(),
                     [&](const std::string& n) { return n.find(part) != n.npos; });
}

}  // namespace

TEST(BrowserHistory, TimesOfBothBrowsersAndFileAddresses) {
  EXPECT_EQ(webkitTime(webkit2024), "2024-03-07T10:00:00.0000000Z");
  EXPECT_EQ(webkitTime(13354279230123456LL), "2024-03-07T10:00:30.1234560Z");
  EXPECT_EQ(prTime(1709287200000000LL), "2024-03-01T10:00:00.0000000Z");
  for (long long bad : {0LL, -1LL, 9223372036854775807LL}) {
    EXPECT_EQ(webkitTime(bad), "") << bad;
    EXPECT_EQ(prTime(bad), "") << bad;
  }
  EXPECT_EQ(pathOfFileUrl("file:///C:/Users/Bob/x%20y%zz.exe"), "C:\\Users\\Bob\\x y%zz.exe");
  EXPECT_EQ(pathOfFileUrl("FILE:///D:/a%2"), "D:\\a%2");
  EXPECT_EQ(pathOfFileUrl("C:\\plain"), "C:\\plain");
}

#ifndef _WIN32
namespace {

std::string shell(const std::string& db, const std::string& sql) {
  std::string command = "sqlite3 -readonly -separator '|' '" + db + "' \"" + sql + "\"";
  FILE* p = popen(command.c_str(), "r");
  std::string all;
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  EXPECT_EQ(p ? pclose(p) : -1, 0) << command;
  return all;
}

// A time column as the shell computes it into our text form; `epoch` is the seconds from the
// column's start of time to 1970.
std::string shellTime(const std::string& column, const char* epoch) {
  return "strftime('%Y-%m-%dT%H:%M:%S', " + column + " / 1000000 - " + epoch +
         ", 'unixepoch') || '.' || printf('%07d', (" + column + " % 1000000) * 10) || 'Z'";
}
const char* webkitEpoch = "11644473600";

}  // namespace

TEST(BrowserHistory, ChromiumVisitsAndDownloadsAreWhatTheShellSelects) {
  scratchFolder dir;
  std::string live = dir.file("History");
  sqliteWriter w(live);
  w.exec(chromiumSchema);
  w.exec(chromiumRows);
  w.keepLog();
  // Written while the browser runs: only the log has it.
  w.exec("INSERT INTO visits(id,url,visit_time) VALUES (4,2,13354279290000000)");
  databaseBytes held = bytesOf(live);
  ASSERT_FALSE(held.log.empty());

  historyRead r = readChromiumHistory(held.main, held.log, bob);
  EXPECT_TRUE(r.notes.empty()) << r.notes.front();
  EXPECT_EQ(visitLines(r),
            shell(live, "SELECT u.url, u.title, " + shellTime("v.visit_time", webkitEpoch) +
                            ", u.visit_count, u.typed_count FROM visits v JOIN urls u ON u.id = v.url "
                            "ORDER BY v.id"));
  EXPECT_EQ(r.visits.size(), 4u);
  EXPECT_EQ(r.visits.back().Time, "2024-03-07T10:01:30.0000000Z");
  EXPECT_EQ(r.visits.front().Database, bob.database);

  ASSERT_EQ(r.downloads.size(), 1u);
  const browserDownload& d = r.downloads[0];
  EXPECT_EQ(d.Target + "|" + d.Start + "|" + d.End + "|" + std::to_string(d.Size) + "|" + d.Referrer + "|" +
                d.Mime + "\n",
            shell(live, "SELECT target_path, " + shellTime("start_time", webkitEpoch) + ", " +
                            shellTime("end_time", webkitEpoch) +
                            ", received_bytes, referrer, mime_type FROM downloads"));
  EXPECT_EQ(d.Url, "https://bad.example/dl");
  EXPECT_EQ(d.FinalUrl, "https://cdn.bad.example/tool.exe");
  EXPECT_EQ(d.State, "complete");
  EXPECT_EQ(d.Danger, "not dangerous");
}

TEST(BrowserHistory, FirefoxVisitsAndDownloadsAreWhatTheShellSelects) {
  scratchFolder dir;
  std::string path = dir.file("places.sqlite");
  {
    sqliteWriter w(path);
    w.exec(firefoxSchema);
    w.exec(firefoxRows);
  }
  historyOwner owner{"Firefox", "x1.default-release", "Bob", "C:\\...\\places.sqlite"};
  historyRead r = readFirefoxPlaces(readWhole(path), {}, owner);
  EXPECT_TRUE(r.notes.empty()) << r.notes.front();
  EXPECT_EQ(visitLines(r),
            shell(path, "SELECT p.url, p.title, " + shellTime("v.visit_date", "0") +
                            ", p.visit_count FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id "
                            "ORDER BY v.id"));
  ASSERT_EQ(r.downloads.size(), 1u);
  const browserDownload& d = r.downloads[0];
  EXPECT_EQ(d.Url, "https://bad.example/tool%20x.exe");
  EXPECT_EQ(d.Target, "C:\\Users\\Bob\\Downloads\\tool x.exe");
  EXPECT_EQ(d.Start, "2024-03-01T10:01:00.0000000Z");
  EXPECT_EQ(d.End, "2024-03-01T10:01:01.5000000Z");
  EXPECT_EQ(d.Size, 4096);
  EXPECT_EQ(d.State, "complete");
  EXPECT_EQ(d.Browser, "Firefox");
}
#endif

TEST(BrowserHistory, AnOlderSchemaGivesWhatItHasAndSaysWhatItLacks) {
  scratchFolder dir;
  std::string path = dir.file("History");
  {
    sqliteWriter w(path);
    // Before typed counts, MIME types and chains of addresses.
    w.exec(
        "CREATE TABLE urls(id INTEGER PRIMARY KEY,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER);"
        "CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL);"
        "CREATE TABLE downloads(id INTEGER PRIMARY KEY,target_path LONGVARCHAR,start_time INTEGER,state "
        "INTEGER,"
        "danger_type INTEGER);"
        "INSERT INTO urls VALUES (1,'https://a.example/','A',1);"
        "INSERT INTO visits VALUES (1,1,13354279200000000);"
        "INSERT INTO downloads VALUES (1,'C:\\x.exe',13354279200000000,4,42);");
  }
  historyRead r = readChromiumHistory(readWhole(path), {}, bob);
  ASSERT_EQ(r.visits.size(), 1u);
  EXPECT_FALSE(r.visits[0].TypedCount.has_value());
  EXPECT_EQ(r.visits[0].Time, "2024-03-07T10:00:00.0000000Z");
  ASSERT_EQ(r.downloads.size(), 1u);
  EXPECT_EQ(r.downloads[0].State, "interrupted");
  EXPECT_EQ(r.downloads[0].Danger, "42");
  EXPECT_TRUE(noted(r, "urls has no column typed_count, left empty"));
  EXPECT_TRUE(noted(r, "downloads has no column end_time, received_bytes, referrer, mime_type, left empty"));
  EXPECT_TRUE(noted(r, "no table downloads_url_chains"));
}

TEST(BrowserHistory, CapsAndDamageAreNotedAndWhatWasReadStays) {
  scratchFolder dir;
  std::string path = dir.file("History");
  {
    sqliteWriter w(path);
    w.exec(chromiumSchema);
    w.exec(chromiumRows);
  }
  historyRead capped =
      readChromiumHistory(readWhole(path), {}, bob, {}, historyLimits{.visits = 2, .downloads = 1});
  EXPECT_EQ(capped.visits.size(), 2u);
  EXPECT_EQ(capped.downloads.size(), 1u);
  EXPECT_TRUE(noted(capped, "C:\\Users\\Bob\\History: more than 2 visits; the rest is left out"));
  EXPECT_FALSE(noted(capped, "downloads;"));

  historyRead none = readChromiumHistory(std::vector<std::byte>(8192, std::byte{'j'}), {}, bob);
  EXPECT_TRUE(none.visits.empty());
  EXPECT_TRUE(noted(none, "not a database"));

  std::string firefoxless = dir.file("places.sqlite");
  {
    sqliteWriter w(firefoxless);
    w.exec("CREATE TABLE other(x)");
  }
  historyRead empty = readFirefoxPlaces(readWhole(firefoxless), {}, bob);
  EXPECT_TRUE(noted(empty, "no table moz_historyvisits"));
  EXPECT_TRUE(noted(empty, "no table moz_annos"));
}

TEST(BrowserHistory, ALogOfAnotherDatabaseIsNotedAndTheFileIsReadWithoutIt) {
  scratchFolder dir;
  std::string path = dir.file("History"), other = dir.file("other");
  {
    sqliteWriter w(path);
    w.exec(chromiumSchema);
    w.exec(chromiumRows);
  }
  sqliteWriter o(other);
  o.exec("PRAGMA page_size=1024;");
  o.keepLog();
  o.exec(chromiumSchema);
  o.exec(
      "INSERT INTO urls VALUES (1,'https://planted.example/','Planted',1,0,13354279200000000,0);"
      "INSERT INTO visits(id,url,visit_time) VALUES (1,1,13354279200000000);");
  databaseBytes planted = bytesOf(other);
  ASSERT_FALSE(planted.log.empty());

  historyRead r = readChromiumHistory(readWhole(path), planted.log, bob);
  EXPECT_TRUE(noted(r,
                    "C:\\Users\\Bob\\History: the write-ahead log's pages of 1024 bytes do not fit the "
                    "database; it was read without it"));
  EXPECT_EQ(r.visits.size(), 3u);
  EXPECT_EQ(r.downloads.size(), 1u);
  EXPECT_EQ(visitLines(r).find("planted"), std::string::npos);
}
