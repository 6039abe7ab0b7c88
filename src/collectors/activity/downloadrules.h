#pragma once
// The lead over programs that a browser downloaded and that then ran. Portable, so that the
// rule runs on test data everywhere.

#include <string>
#include <vector>

#include "engine/leads.h"
#include "records/browserdownload.h"
#include "records/started.h"

inline constexpr const char* downloadRanTitle = "Program downloaded by a browser that then ran";
inline constexpr const char* downloadRanWhy =
    "A program came from the web and was started. Check the address it came from and what it did after.";
inline constexpr const char* browserDownloadsFile = "traces/browser-downloads.jsonl";

// One lead line per program whose download's target is the path of a run since `since` (a
// stamp text) that came no earlier than the download's start: the paths compared in any
// letter case and with either slash. The line names the first such run after the download,
// its source, and the addresses the download came from.
void downloadedThenRan(leadList& leads, const std::vector<browserDownload>& downloads,
                       const std::vector<started>& runs, const std::string& since);
