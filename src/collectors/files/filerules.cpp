#include "collectors/files/filerules.h"

#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "collect/writable.h"

namespace {

const fixedPattern programNames(
    "programs and scripts by name",
    R"((?i)\.(?:exe|dll|sys|scr|com|pif|cpl|ocx|ps1|psm1|bat|cmd|vbs|vbe|js|jse|wsf|hta|msi|msix|jar|lnk|iso|img|vhdx?|one|chm|docm|xlsm|xll)$)");
const fixedPattern ransomNames(
    "ransom-note names",
    R"((?i)(?:decrypt|recover|restore|ransom|unlock|your[_ -]?files|how[_ -]?to[_ -]?(?:back|get|return))[^\\]*\.(?:txt|html?|hta)$)");
const fixedPattern programExtensions(
    "extensions of program content",
    R"((?i)\.(?:exe|dll|sys|scr|com|cpl|ocx|tmp|mui|node|pyd|efi|ax|acm|drv|tsp|winmd|bin|old|bak|\d+)$)");
const fixedPattern doubleTypes(
    "double file type",
    R"((?i)\.(?:pdf|docx?|xlsx?|jpe?g|png|txt|zip)\.(?:exe|scr|com|js|jse|vbs|hta|lnk|bat|cmd)$)");
const fixedPattern scriptExtensions("script extensions", R"((?i)\.(?:ps1|vbs|vbe|js|jse|wsf|hta|bat|cmd)$)");

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

std::string withoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return std::string(path);
}

std::string under(std::string_view folder, std::string_view name) {
  return withoutTrailingSeparators(folder) + "\\" + std::string(name);
}

}  // namespace

std::string_view extensionOf(std::string_view path) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos && separator > dot) return {};
  return path.substr(dot);
}

bool inWindow(std::chrono::system_clock::time_point modified, std::chrono::system_clock::time_point created,
              std::chrono::system_clock::time_point since) {
  return modified > since || created > since;
}

bool programOrScriptName(std::string_view path) { return programNames.found(path); }
bool ransomNoteName(std::string_view path) { return ransomNames.found(path); }
bool programExpected(std::string_view extension) { return programExtensions.found(extension); }
bool doubleType(std::string_view path) { return doubleTypes.found(path); }
bool scriptExtension(std::string_view extension) { return scriptExtensions.found(extension); }

fileVerdict judgeFile(std::string_view lowerPath, bool program, int64_t size,
                      std::string_view windowsFolder) {
  std::string_view extension = extensionOf(lowerPath);
  if (program && !programExpected(extension))
    return {"program with the name of another file type", fileLead::disguised};
  if (doubleType(lowerPath)) return {"double file type", fileLead::doubleType};
  bool script = scriptExtension(extension);
  if (writable(lowerPath, windowsFolder) != "temp" || !(program || script)) return {};
  fileVerdict v{"program or script in a temporary or public folder", fileLead::none};
  if (!program && size < scriptReadLargest)
    v.lead = fileLead::readScript;
  else if (contains(lowerPath, "\\users\\public\\") || contains(lowerPath, "\\perflogs\\") ||
           contains(lowerPath, "\\programdata\\"))
    v.lead = fileLead::publicProgram;
  return v;
}

bool ransomCounted(std::string_view lowerPath, std::string_view lowerWindows) {
  return ransomNoteName(lowerPath) && !startsWith(lowerPath, lowerWindows) &&
         !contains(lowerPath, "\\program files");
}

std::vector<std::string> ransomLines(const std::map<std::string, int>& counts) {
  std::vector<std::string> lines;
  for (const auto& [name, count] : counts)
    if (count >= ransomFolders) lines.push_back(strf("%s in %d folders", name.c_str(), count));
  return lines;
}

bool neverEntered(std::string_view lowerFolder, std::string_view name, std::string_view lowerWindows,
                  std::string_view lowerDriveRoot) {
  if (name == "node_modules") return true;
  for (std::string_view inside : {"winsxs", "servicing", "softwaredistribution", "assembly", "installer"})
    if (lowerFolder == under(lowerWindows, inside)) return true;
  return lowerFolder == under(lowerDriveRoot, "system volume information");
}

std::string rootKey(std::string_view path) { return withoutTrailingSeparators(lower(path)); }

std::vector<std::string> walkRoots(std::string_view windows, std::string_view system,
                                   std::string_view driveRoot, const std::vector<std::string>& profileDirs) {
  std::vector<std::string> roots = {under(windows, "Temp"), under(windows, "Tasks"),
                                    under(driveRoot, "Users\\Public"), under(driveRoot, "PerfLogs"),
                                    under(driveRoot, "ProgramData")};
  for (const std::string& dir : profileDirs) {
    roots.push_back(under(dir, "AppData\\Local\\Temp"));
    roots.push_back(under(dir, "Downloads"));
    roots.push_back(under(dir, "Desktop"));
    roots.push_back(dir);
  }
  roots.push_back(under(driveRoot, "$Recycle.Bin"));
  roots.push_back(std::string(system));
  roots.push_back(std::string(windows));
  roots.push_back(std::string(driveRoot));
  return roots;
}

std::string modeText(bool readOnly) { return readOnly ? "-r--r--r--" : "-rw-rw-rw-"; }

std::string fileEvidence(std::string_view path, int64_t size, std::string_view created,
                         std::string_view sha256) {
  return strf("%.*s, %lld KB, created %.*s, SHA-256 %.*s", static_cast<int>(path.size()), path.data(),
              static_cast<long long>(size / 1024), static_cast<int>(created.size()), created.data(),
              static_cast<int>(sha256.size()), sha256.data());
}
