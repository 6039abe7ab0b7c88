#pragma once

#include <string>
#include <vector>

class step;

// Where the websites step looks: the machine's web server folders, or a test's folders that
// stand for them.
struct webPlaces {
  std::string logRoot;               // the web server's logs, walked with all subfolders
  std::vector<std::string> folders;  // the pages, scanned in this order
};

// The web server's recent logs (newest first, within a budget; the two newest also for the
// AI folder), and the scripts of the usual web folders scanned for web shells, with a
// second lead for new pages in Exchange's folders. Suspicious pages become samples.
void stepWeb(step& s);

// The same, reading the given places.
void collectWeb(step& s, const webPlaces& at);
