#include "collectors/activity/downloadrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

browserDownload download(const std::string& target, const std::string& start,
                         const std::string& url = "https://x.example/a", const std::string& final = "") {
  browserDownload d;
  d.Browser = "Chromium";
  d.Target = target;
  d.Start = start;
  d.Url = url;
  d.FinalUrl = final;
  return d;
}

started run(const std::string& source, const std::string& path, const std::string& time) {
  return started{source, path, time, "", 0};
}

const std::string since = "2024-03-01T00:00:00Z";
const std::string tool = "C:\\Users\\Bob\\Downloads\\tool.exe";

}  // namespace

TEST(DownloadRules, ProgramDownloadedThenRun) {
  struct {
    const char* name;
    std::vector<browserDownload> downloads;
    std::vector<started> runs;
    std::vector<std::string> lines;  // of the one lead; none when empty
  } cases[] = {
      {"a Prefetch run after the download, path in another case and slash",
       {download(tool, "2024-03-01T10:01:00.5000000Z")},
       {run("prefetch", "c:/users/bob/downloads/TOOL.EXE", "2024-03-01T10:05:00Z")},
       {"2024-03-01T10:05:00Z prefetch c:/users/bob/downloads/TOOL.EXE, downloaded "
        "2024-03-01T10:01:00.5000000Z by "
        "Chromium from https://x.example/a"}},
      {"a run in the download's second counts",
       {download(tool, "2024-03-01T10:01:00.5000000Z")},
       {run("background activity", tool, "2024-03-01T10:01:00Z")},
       {"2024-03-01T10:01:00Z background activity " + tool +
        ", downloaded 2024-03-01T10:01:00.5000000Z by Chromium "
        "from https://x.example/a"}},
      {"a run before the download does not",
       {download(tool, "2024-03-01T10:01:00.0000000Z")},
       {run("prefetch", tool, "2024-03-01T09:00:00Z")},
       {}},
      {"a run before the window does not",
       {download(tool, "2024-02-01T10:01:00.0000000Z")},
       {run("prefetch", tool, "2024-02-01T11:00:00Z")},
       {}},
      {"a source that records no run does not",
       {download(tool, "2024-03-01T10:01:00.0000000Z")},
       {run("compatibility cache (file time, not start time)", tool, "2024-03-01T11:00:00Z")},
       {}},
      {"another program does not",
       {download(tool, "2024-03-01T10:01:00.0000000Z")},
       {run("prefetch", "C:\\Users\\Bob\\Downloads\\tool2.exe", "2024-03-01T11:00:00Z")},
       {}},
      {"one line per program, at its first run after the download, with both addresses",
       {download(tool, "2024-03-01T10:01:00.0000000Z", "https://x.example/a", "https://cdn.example/t.exe"),
        download(tool, "2024-03-01T10:30:00.0000000Z")},
       {run("prefetch", tool, "2024-03-01T12:00:00Z"),
        run("started from the desktop", tool, "2024-03-01T10:02:00Z"),
        run("prefetch", tool, "2024-03-01T09:00:00Z")},
       {"2024-03-01T10:02:00Z started from the desktop " + tool +
        ", downloaded 2024-03-01T10:01:00.0000000Z by "
        "Chromium from https://x.example/a (served by https://cdn.example/t.exe)"}},
      {"a download without a start time does not",
       {download(tool, "")},
       {run("prefetch", tool, "2024-03-01T12:00:00Z")},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    leadList leads;
    downloadedThenRan(leads, c.downloads, c.runs, since);
    std::vector<lead> got = leads.sorted();
    if (c.lines.empty()) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Title, "Program downloaded by a browser that then ran");
    EXPECT_EQ(got[0].Level, "medium");
    EXPECT_EQ(got[0].File, "traces/browser-downloads.jsonl");
    EXPECT_EQ(got[0].Evidence, c.lines);
  }
}
