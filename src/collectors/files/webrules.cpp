#include "collectors/files/webrules.h"

#include <algorithm>

#include "collect/fixedpatterns.h"

namespace {

const fixedPattern scriptNames("web scripts", R"((?i)\.(?:aspx?|ashx|asmx|php\d?|phtml|jspx?|cfm)$)");

std::string under(std::string_view driveRoot, std::string_view folder) {
  std::string path(driveRoot);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + std::string(folder);
}

}  // namespace

std::string iisLogRoot(std::string_view driveRoot) { return under(driveRoot, "inetpub\\logs\\LogFiles"); }

std::vector<std::string> webFolders(std::string_view driveRoot) {
  std::vector<std::string> folders;
  for (std::string_view folder : {
           "inetpub\\wwwroot",
           "xampp\\htdocs",
           "wamp64\\www",
           "Program Files\\Microsoft\\Exchange Server\\V15\\FrontEnd\\HttpProxy",
           "Program Files\\Microsoft\\Exchange Server\\V15\\ClientAccess",
           "Program Files\\Common Files\\Microsoft Shared\\Web Server Extensions",
       })
    folders.push_back(under(driveRoot, folder));
  return folders;
}

bool webScript(std::string_view name) { return scriptNames.found(name); }

void newestFirst(std::vector<logFile>& logs) {
  std::stable_sort(logs.begin(), logs.end(), [](const logFile& a, const logFile& b) { return a.t > b.t; });
}

size_t logsWithin(const std::vector<logFile>& logs, int64_t budget) {
  size_t n = 0;
  for (const logFile& log : logs) {
    budget -= log.n;
    if (budget < 0) break;
    ++n;
  }
  return n;
}

std::string relativeTo(std::string_view folder, std::string_view path) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  if (folder.empty() || !path.starts_with(folder) || path.size() == folder.size() ||
      (path[folder.size()] != '\\' && path[folder.size()] != '/'))
    return std::string(path);
  size_t from = folder.size();
  while (from < path.size() && (path[from] == '\\' || path[from] == '/')) ++from;
  return std::string(path.substr(from));
}
